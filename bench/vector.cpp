// Vector tables: 50,000 polygons of 50 vertices each written to a table through TdraDb in
// one transaction, and read back into an object list. Rates are objects per second
// (items_per_second).
#include "platform/p_files.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr int objects = 50000;
constexpr int vertices = 50;

std::string scratchFolder() {
  std::string f = specialFolder(TspecialFolder::temp) + "silvanta-bench-" + std::to_string(processId()) + "/";
  forceDirectories(f);
  return f;
}

// closed rings of 50 vertices (49 distinct) round centres on a national-grid square
void fill(TgobArray& list) {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < objects; ++i) {
    double cx = 300000 + (i % 250) * 40.0, cy = 600000 + (i / 250) * 40.0;
    Txyvalues ring;
    for (int k = 0; k < vertices - 1; ++k) {
      double a = -2 * pi * k / (vertices - 1);
      ring.push_back({cx + 15 * std::cos(a), cy + 15 * std::sin(a)});
    }
    ring.push_back(ring.front());
    Tgob& g = *list.getItem(list.add(obPolygon, TpolyXyValues{ring}));
    g.fcaption = "compartment " + std::to_string(i);
    g.fid = std::to_string(i);
    g.styleNumber = i % 12;
  }
}

void BM_StorePolygons(benchmark::State& state) {
  std::string file = scratchFolder() + "store.db";
  TgobArray list;
  fill(list);
  for (auto _ : state) {
    state.PauseTiming();
    deleteFile(file);
    TliteDB db;
    db.setfile(file);
    state.ResumeTiming();
    TdraDb t(db);
    t.write("woodland", list);
    state.PauseTiming();
    db.close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_StorePolygons)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadPolygons(benchmark::State& state) {
  std::string file = scratchFolder() + "reload.db";
  deleteFile(file);
  TliteDB db;
  db.setfile(file);
  {
    TgobArray list;
    fill(list);
    TdraDb t(db);
    t.write("woodland", list);
  }
  for (auto _ : state) {
    TgobArray back;
    TdraDb t(db);
    t.open("woodland");
    t.read(back);
    if (back.getcount() != objects) state.SkipWithError("not every polygon was read back");
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_ReloadPolygons)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  TliteDB binding;  // the library is bound before anything is timed
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string folder = scratchFolder();
  for (const char* f : {"store.db", "reload.db"}) deleteFile(folder + f);
  removeDir(folder);
  return 0;
}
