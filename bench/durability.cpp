// The cost of making an edit durable: one journalled edit (a new polygon) committed on its own,
// and 10,000 edits committed in one transaction, in a project database on the disk with
// "synchronous=FULL" (every commit survives a power cut).
//   before: a rollback journal, and only the undo journal's rows written (the woodland reached
//           the file at save)
//   after:  a write-ahead log, the undo journal's rows and the polygon written through to the
//           woodland table in the same transaction
// The folder is the working folder (the build folder), not /tmp, which may sit in memory.
// An edit with the write-ahead log costs one sync of the log (the bare commit below shows what
// the disk takes for that) and the work of the journal and the write-through over it.
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Store {
  std::string file;
  std::unique_ptr<TliteDB> db;
  TgobArray list;
  TbackUpDb journal;
  explicit Store(bool after) {
    file = (std::filesystem::current_path() / (after ? "bench_durable_after.db" : "bench_durable_before.db")).string();
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file + s);
    db = std::make_unique<TliteDB>();
    db->setfile(file);
    if (!db->valid()) std::abort();
    if (after) {
      if (db->getstr("PRAGMA journal_mode=WAL") != "wal") std::abort();
      journal.mirrorTable = "woodland";
    }
    list.addColumn("events", "", ftString);
    journal.setDb(db.get());
    journal.setG(&list);
  }
  ~Store() {
    db.reset();
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file + s);
  }
  void addPolygon(int n) {
    const double x = 400000 + (n % 100) * 50, y = 300000 + (n / 100 % 100) * 50;
    Tgob& g = *list.getItem(list.add(obPolygon, TpolyXyValues{{{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}, {x, y}}}));
    g.setdata("events", "2000=SS,14,100 2030=CLEAR");
    journal.newGob(g);
    // the list stays small: the cost measured is the commit's, not the list's growth
    if (list.getcount() > 200) list.clear();
  }
};

void BM_OneEdit(benchmark::State& state) {
  Store s(state.range(0) != 0);
  int n = 0;
  for (auto _ : state) s.addPolygon(n++);
  state.SetLabel(state.range(0) ? "after: WAL, written through" : "before: rollback journal, journal only");
}
BENCHMARK(BM_OneEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// the floor the disk sets: a bare one-row commit through SQLite in the same journal mode
void BM_BareCommit(benchmark::State& state) {
  Store s(state.range(0) != 0);
  s.db->ExecSQL("CREATE TABLE `bare` (`v` INTEGER)");
  int n = 0;
  for (auto _ : state) {
    s.db->beginUpdate();
    s.db->ExecSQL("INSERT INTO `bare` VALUES (" + std::to_string(n++) + ")");
    s.db->endUpdate();
  }
  state.SetLabel(state.range(0) ? "WAL" : "rollback journal");
}
BENCHMARK(BM_BareCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TenThousandEditsInOneTransaction(benchmark::State& state) {
  Store s(state.range(0) != 0);
  int n = 0;
  for (auto _ : state) {
    s.journal.startOp();
    for (int i = 0; i < 10000; ++i) s.addPolygon(n++);
    s.journal.finishOp();
  }
  // the time of one edit within the bulk
  state.counters["per edit"] =
      benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) ? "after: WAL, written through" : "before: rollback journal, journal only");
}
BENCHMARK(BM_TenThousandEditsInOneTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
