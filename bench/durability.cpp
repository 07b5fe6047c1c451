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
#include "platform/p_files.h"
#include "program_folder_main.h"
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

// Undo and redo read the rows of one operation: their cost stays the same however long the
// history before it (journals of 1,000 and 100,000 earlier operations). The disk's syncs are
// left out here, so that what is timed is the reading and the replay.
void BM_UndoRedoAfterAHistory(benchmark::State& state) {
  Store s(false);
  s.db->getstr("PRAGMA synchronous=OFF");
  // one row of an object's state per earlier operation, its blob the size of a small polygon's
  s.db->ExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(state.range(0)) +
                ") INSERT INTO `undo` (`op_id`, `op_type`, `uid`, `ob_type`, `data`, `geom`) "
                "SELECT i, 3, 1, 6, '', randomblob(200) FROM n");
  s.journal.setDb(s.db.get());
  s.journal.setG(&s.list);
  s.addPolygon(0);   // the newest operation: a polygon made
  for (auto _ : state) {
    s.journal.undo();
    s.journal.redo();
  }
  state.SetLabel(std::to_string(state.range(0)) + " operations before");
}
BENCHMARK(BM_UndoRedoAfterAHistory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runInProgramFolder(argc, argv); }
