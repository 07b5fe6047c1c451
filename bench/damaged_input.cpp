// What damage costs: 10,000 lines into the run log as the program keeps it (the log folder
// and the archive copy, both written after every line), and a 100-byte shapefile whose
// index lists 20,000 records past the end of the file read and refused. Goal: the refusal
// under 50 ms, a logged line a few microseconds.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_log.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int damagedRecords = 20000;

std::string scratch() { return scratchFolder("damage"); }

void put32(std::string& s, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// a polygon shapefile of its header alone, and an index whose every record lies past its end
std::string damagedSet() {
  const std::string shp = scratch() + "damaged.shp";
  std::string head(100, '\0');
  put32(head, 0, 9994, true);
  put32(head, 24, 50, true);
  put32(head, 28, 1000, false);
  put32(head, 32, 5, false);
  std::string shx = head;
  put32(shx, 24, static_cast<uint32_t>(50 + 4 * damagedRecords), true);
  for (int i = 0; i < damagedRecords; ++i) {
    std::string e(8, '\0');
    put32(e, 0, static_cast<uint32_t>(1000 + 40 * i), true);
    put32(e, 4, 20, true);
    shx += e;
  }
  writeFileAtomic(shp, head);
  writeFileAtomic(scratch() + "damaged.shx", shx);
  return shp;
}

void BM_RunLogLines(benchmark::State& state) {
  const std::string dir = scratch() + "log/";
  forceDirectories(dir + "archive/");
  Tlog log(dir);
  log.setUserDir(dir + "archive/");
  log.saveEachTime = true;
  int n = 0;
  for (auto _ : state)
    for (int i = 0; i < 10000; ++i) log.log("r_shp.TReadShp.a line of the kind objects write " + std::to_string(++n));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RunLogLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefuseDamagedShapefile(benchmark::State& state) {
  const std::string shp = damagedSet();
  int64_t skipped = 0;
  for (auto _ : state) {
    TgobArray g;
    TReadShp r;
    r.Read(g, shp);
    skipped += r.skipped;
    benchmark::DoNotOptimize(g.getcount());
  }
  state.counters["skipped per read"] = static_cast<double>(skipped) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RefuseDamagedShapefile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  forceDirectories(scratch() + "config/log/archive/");
  os->setconfig(scratch() + "config/");
  // the run log as the program keeps it: the log folder and the archive, saved after each line
  r_log::log = std::make_unique<Tlog>(scratch() + "config/log/");
  r_log::log->setUserDir(scratch() + "config/log/archive/");
  r_log::log->saveEachTime = true;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  r_log::log.reset();
  std::system(("rm -rf '" + scratch() + "'").c_str());
  finalizeServices();
  return 0;
}
