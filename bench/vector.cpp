// Vector tables: 50,000 polygons of 50 vertices each written to a table through TdraDb in
// one transaction, and read back into an object list. Rates are objects per second
// (items_per_second).
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr int objects = 50000;
constexpr int vertices = 50;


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

// Argument 1: a file of the user's work, written through to the disk at every commit
// (synchronous=FULL); 0: the same file opened as a cache (synchronous=OFF), for the cost.
void BM_StorePolygons(benchmark::State& state) {
  std::string file = scratchFolder("vector") + "store.db";
  TgobArray list;
  fill(list);
  for (auto _ : state) {
    state.PauseTiming();
    deleteFile(file);
    TliteDB db;
    db.isCache = state.range(0) == 0;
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
BENCHMARK(BM_StorePolygons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// One polygon added at a time, each in its own transaction, as an editing session stores
// them: the commit, and with it the write-through, is paid for every object.
void BM_AddPolygonsOneByOne(benchmark::State& state) {
  constexpr int added = 300;
  std::string file = scratchFolder("vector") + "add.db";
  TgobArray list;
  fill(list);
  for (auto _ : state) {
    state.PauseTiming();
    deleteFile(file);
    TliteDB db;
    db.isCache = state.range(0) == 0;
    db.setfile(file);
    TdraDb t(db);
    TgobArray first;
    first.add(obPoint, TpolyXyValues{{{0, 0}}});
    t.write("woodland", first);
    state.ResumeTiming();
    for (int i = 0; i < added; ++i) t.addGob("woodland", *list.getItem(i));
    state.PauseTiming();
    db.close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * added);
}
BENCHMARK(BM_AddPolygonsOneByOne)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadPolygons(benchmark::State& state) {
  std::string file = scratchFolder("vector") + "reload.db";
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
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  TliteDB binding;  // the library is bound before anything is timed
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string folder = scratchFolder("vector");
  for (const char* f : {"store.db", "reload.db", "add.db"}) deleteFile(folder + f);
  removeDir(folder);
  return 0;
}
