// Writing and reading a settings-like table: 100,000 rows in one transaction, then each row
// read back by its group and key; the same work done by the sqlite3 command-line shell for
// comparison. Rates are rows per second (items_per_second).
#include "platform/p_files.h"
#include "storage/r_sqlite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int rows = 100000;

std::string scratchFolder() {
  std::string f = specialFolder(TspecialFolder::temp) + "silvanta-bench-" + std::to_string(processId()) + "/";
  forceDirectories(f);
  return f;
}

std::string group(int i) { return "group " + std::to_string(i % 100); }
std::string key(int i) { return "key " + std::to_string(i); }
std::string value(int i) { return std::to_string(i * 0.25) + " Farmer's field"; }

void createTable(TliteDB& db) {
  db.ExecSQL("CREATE TABLE settings (`group` TEXT, `key` TEXT, `value` TEXT, `blob` BLOB)");
  db.ExecSQL("CREATE INDEX settings_key ON settings (`group`, `key`)");
}

void writeRows(TliteDB& db) {
  db.beginUpdate();
  for (int i = 0; i < rows; ++i)
    db.addnewRow("settings", q->q(group(i)) + ", " + q->q(key(i)) + ", " + q->q(value(i)) + ", ?", nullptr);
  db.endUpdate();
}

std::string where(int i) { return "`group` = " + q->q(group(i)) + " AND `key` = " + q->q(key(i)); }

void BM_ConnectionInsert(benchmark::State& state) {
  std::string folder = scratchFolder();
  for (auto _ : state) {
    state.PauseTiming();
    deleteFile(folder + "insert.db");
    TliteDB db;
    db.setfile(folder + "insert.db");
    createTable(db);
    state.ResumeTiming();
    writeRows(db);
    state.PauseTiming();
    db.close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ConnectionInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConnectionReadByKey(benchmark::State& state) {
  std::string folder = scratchFolder();
  deleteFile(folder + "read.db");
  TliteDB db;
  db.setfile(folder + "read.db");
  createTable(db);
  writeRows(db);
  for (auto _ : state) {
    size_t total = 0;
    for (int i = 0; i < rows; ++i) total += db.getS("settings", "value", where(i)).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ConnectionReadByKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same statements as text through the command-line shell: one run writes every row in
// one transaction, a second run reads each back by key. The manual time is the shell's.
void runShell(benchmark::State& state, bool reading) {
  std::string folder = scratchFolder();
  std::string file = folder + "shell.db", script = folder + (reading ? "read.sql" : "write.sql");
  {
    std::ofstream s(script);
    if (reading) {
      for (int i = 0; i < rows; ++i) s << "SELECT `value` FROM `settings` WHERE " << where(i) << ";\n";
    } else {
      s << "PRAGMA synchronous=OFF;\nBEGIN;\n";
      for (int i = 0; i < rows; ++i)
        s << "INSERT INTO `settings` VALUES ( " << q->q(group(i)) << ", " << q->q(key(i)) << ", " << q->q(value(i))
          << ", NULL );\n";
      s << "COMMIT;\n";
    }
  }
  for (auto _ : state) {
    if (!reading) {
      deleteFile(file);
      TliteDB db;
      db.setfile(file);
      createTable(db);
    }
    std::string cmd = "sqlite3 '" + file + "' < '" + script + "' > /dev/null";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("the sqlite3 shell did not run");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ShellInsert(benchmark::State& state) { runShell(state, false); }
void BM_ShellReadByKey(benchmark::State& state) { runShell(state, true); }
BENCHMARK(BM_ShellInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ShellReadByKey)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  TliteDB binding;  // the library is bound before anything is timed
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string folder = scratchFolder();
  for (const char* f : {"insert.db", "read.db", "shell.db", "read.sql", "write.sql"}) deleteFile(folder + f);
  removeDir(folder);
  return 0;
}
