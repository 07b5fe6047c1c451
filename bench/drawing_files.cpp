// Drawing files of 100,000 polygons of 40 vertices: written, indexed (the reader's one pass
// over the headers), and read whole into a list. Rates are objects per second.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int objects = 100000;
constexpr int vertices = 40;

std::string scratch() { return scratchFolder("dra"); }
std::string fileName() { return scratch() + "polygons.dra"; }

// Lays the circles out 400 to a row at 50-unit steps: object 401 is centred on 400050, 200050.
// With a radius of 20, neighbours stay 10 units apart.
void fill(TgobArray& g) {
  g.clear();
  g.addColumn("species", "", 1);
  g.addColumn("planted", "0", 3);
  for (int i = 0; i < objects; ++i) {
    const double cx = 400000 + (i % 400) * 50.0, cy = 200000 + (i / 400) * 50.0;
    TpolyXyValues rings(1);
    // Makes 39 distinct points; the copy of the first one added after the loop closes the ring and
    // brings it to 40 vertices.
    for (int k = 0; k < vertices - 1; ++k) {
      const double a = 2 * M_PI * k / (vertices - 1);
      rings[0].push_back(xyrec{cx + 20 * std::cos(a), cy + 20 * std::sin(a)});
    }
    rings[0].push_back(rings[0][0]);
    int n = g.add(-1, obPolygon, std::move(rings));
    Tgob* o = g.slot(n);
    o->fcaption = "compartment " + std::to_string(i);
    TgobValues& d = o->getDataList();
    // Values go in by position, so the list is emptied first and then filled in the order of the
    // addColumn calls: species, then planted. The years run from 1990 to 2019 and repeat every 30
    // objects.
    d.clear();
    d.add("Sitka spruce");
    d.add(std::to_string(1990 + i % 30));
  }
}

// The list is filled before the timed loop, so only saving is measured. The file left behind is
// the input of the three read benchmarks below, so this one has to stay registered ahead of them.
void BM_WriteDra(benchmark::State& state) {
  TgobArray g;
  fill(g);
  for (auto _ : state) benchmark::DoNotOptimize(SaveDraFile(g, fileName()));
  state.counters["MB"] = static_cast<double>(fileSize(fileName())) / 1e6;
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_WriteDra)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexDra(benchmark::State& state) {
  for (auto _ : state) {
    TreadDra2 r;
    benchmark::DoNotOptimize(r.Open(fileName()));
    // The count must match what fill made, so that a short read shows as an error and not as a
    // fast result.
    if (r.getcnt() != objects) state.SkipWithError("objects missing");
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_IndexDra)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadDraWhole(benchmark::State& state) {
  for (auto _ : state) {
    // A new list for each pass keeps objects from adding up across passes; its destruction is
    // therefore timed too.
    TgobArray g;
    benchmark::DoNotOptimize(ReadDra(g, fileName()));
    if (g.count() != objects) state.SkipWithError("objects missing");
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_ReadDraWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDraQuick(benchmark::State& state) {
  for (auto _ : state) {
    TveryFastDra f(fileName());
    // Steps through the file one object at a time until getnext reports no more, keeping just a
    // count and no TgobArray.
    int n = 0;
    while (f.getnext()) ++n;
    if (n != objects) state.SkipWithError("objects missing");
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_ReadDraQuick)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The drawing is removed only after the last benchmark, since the read benchmarks share it.
  deleteFile(fileName());
  removeDir(scratch());
  finalizeServices();
  return 0;
}
