// Writing and reading a settings-like table: 100,000 rows in one transaction, then each row
// read back by its group and key; the same work done by the sqlite3 command-line shell for
// comparison. Rates are rows per second (items_per_second).
//
// The pairs BM_PairedInsert and BM_PairedReadByKey set the connection's bound-value forms
// (kept statements, one transaction or read bracket) against the library's own interface
// used as well as it can be: one prepared statement, reset and re-bound, in one transaction.
// Both sides run in turn in every iteration of one process, so that the machine's load falls
// on both alike; the counters give each side's median and the ratio of the medians.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "storage/r_sqlite.h"
#include "process_stats.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int rows = 100000;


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
  std::string folder = scratchFolder("storage");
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
  std::string folder = scratchFolder("storage");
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
  std::string folder = scratchFolder("storage");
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

// ---- paired against the library's own interface

struct Keys {
  std::vector<std::string> group, key, value;
  Keys() {
    for (int i = 0; i < rows; ++i) {
      group.push_back(::group(i));
      key.push_back(::key(i));
      value.push_back(::value(i));
    }
  }
};
const Keys& keys() {
  static const Keys k;
  return k;
}

const char* const pairTable = "CREATE TABLE pairs (`group` TEXT, `key` TEXT, `value` TEXT)";
const char* const pairIndex = "CREATE INDEX pairs_key ON pairs (`group`, `key`)";

template <class F>
double seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& theirs) {
  double a = median(ours), b = median(theirs);
  state.counters["ours_ms"] = a * 1000;
  state.counters["capi_ms"] = b * 1000;
  state.counters["ratio"] = b > 0 ? a / b : 0;
  state.SetItemsProcessed(state.iterations() * rows);
}

// the library's own connection on the same file, written through as the program's is
TSQLiteDB openPlain(const std::string& file) {
  TSQLiteDB h = nullptr;
  q->SQLite3_Open(file, &h);
  q->SQLite3_Exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return h;
}

void insertPlain(TSQLiteDB h) {
  const Keys& k = keys();
  TSQLiteStmt st = nullptr;
  q->SQLite3_Exec(h, "BEGIN", nullptr, nullptr, nullptr);
  q->SQLite3_Prepare16(h, "INSERT INTO pairs VALUES (?, ?, ?)", -1, &st, nullptr);
  for (int i = 0; i < rows; ++i) {
    q->SQLite3_BindText16(st, 1, k.group[i].data(), static_cast<int>(k.group[i].size()), TsqlBase::transient());
    q->SQLite3_BindText16(st, 2, k.key[i].data(), static_cast<int>(k.key[i].size()), TsqlBase::transient());
    q->SQLite3_BindText16(st, 3, k.value[i].data(), static_cast<int>(k.value[i].size()), TsqlBase::transient());
    q->Sqlite3_Step(st);
    q->SQLite3_Reset(st);
  }
  q->SQLite3_Finalize(st);
  q->SQLite3_Exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

size_t readPlain(TSQLiteDB h) {
  const Keys& k = keys();
  size_t total = 0;
  TSQLiteStmt st = nullptr;
  q->SQLite3_Exec(h, "BEGIN", nullptr, nullptr, nullptr);
  q->SQLite3_Prepare16(h, "SELECT `value` FROM pairs WHERE `group` = ? AND `key` = ?", -1, &st, nullptr);
  for (int i = 0; i < rows; ++i) {
    q->SQLite3_BindText16(st, 1, k.group[i].data(), static_cast<int>(k.group[i].size()), TsqlBase::transient());
    q->SQLite3_BindText16(st, 2, k.key[i].data(), static_cast<int>(k.key[i].size()), TsqlBase::transient());
    if (q->Sqlite3_Step(st) == SQLITE_ROW) {
      const unsigned char* t = q->Sqlite3_ColumnText(st, 0);
      total += std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(q->Sqlite3_ColumnBytes(st, 0))).size();
    }
    q->SQLite3_Reset(st);
  }
  q->SQLite3_Finalize(st);
  q->SQLite3_Exec(h, "COMMIT", nullptr, nullptr, nullptr);
  return total;
}

void insertOurs(TliteDB& db) {
  const Keys& k = keys();
  db.beginUpdate();
  for (int i = 0; i < rows; ++i) db.addnewRow("pairs", std::vector<TsqlValue>{k.group[i], k.key[i], k.value[i]});
  db.endUpdate();
}

size_t readOurs(TliteDB& db) {
  const Keys& k = keys();
  size_t total = 0;
  bool own = db.beginRead();
  for (int i = 0; i < rows; ++i) total += db.getS("pairs", "value", "`group` = ? AND `key` = ?", {k.group[i], k.key[i]}).size();
  if (own) db.endRead();
  return total;
}

void BM_PairedInsert(benchmark::State& state) {
  std::string folder = scratchFolder("storage");
  keys();
  std::vector<double> ours, theirs;
  int round = 0;
  for (auto _ : state) {
    auto fresh = [&](const std::string& name) {
      deleteFile(folder + name);
      TliteDB db;
      db.setfile(folder + name);
      db.ExecSQL(pairTable);
      db.ExecSQL(pairIndex);
    };
    fresh("ours.db");
    fresh("plain.db");
    TliteDB db;
    db.setfile(folder + "ours.db");
    TSQLiteDB h = openPlain(folder + "plain.db");
    auto runOurs = [&] { ours.push_back(seconds([&] { insertOurs(db); })); };
    auto runPlain = [&] { theirs.push_back(seconds([&] { insertPlain(h); })); };
    // the order alternates, so that neither side always runs on a warmer cache
    if (round++ % 2) {
      runPlain();
      runOurs();
    } else {
      runOurs();
      runPlain();
    }
    q->SQLite3_Close(h);
    if (db.GetRowCount("pairs") != rows) state.SkipWithError("not every row went in");
    state.SetIterationTime(ours.back());
  }
  report(state, ours, theirs);
}
BENCHMARK(BM_PairedInsert)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

void BM_PairedReadByKey(benchmark::State& state) {
  std::string folder = scratchFolder("storage");
  deleteFile(folder + "pairs.db");
  {
    TliteDB db;
    db.setfile(folder + "pairs.db");
    db.ExecSQL(pairTable);
    db.ExecSQL(pairIndex);
    insertOurs(db);
  }
  TliteDB db;
  db.setfile(folder + "pairs.db");
  TSQLiteDB h = openPlain(folder + "pairs.db");
  std::vector<double> ours, theirs;
  size_t a = 0, b = 0;
  int round = 0;
  for (auto _ : state) {
    auto runOurs = [&] { ours.push_back(seconds([&] { a = readOurs(db); })); };
    auto runPlain = [&] { theirs.push_back(seconds([&] { b = readPlain(h); })); };
    if (round++ % 2) {
      runPlain();
      runOurs();
    } else {
      runOurs();
      runPlain();
    }
    if (a != b || a == 0) state.SkipWithError("the two sides read different values");
    state.SetIterationTime(ours.back());
  }
  q->SQLite3_Close(h);
  report(state, ours, theirs);
}
BENCHMARK(BM_PairedReadByKey)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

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
  std::string folder = scratchFolder("storage");
  for (const char* f : {"insert.db", "read.db", "shell.db", "read.sql", "write.sql", "ours.db", "plain.db", "pairs.db"}) deleteFile(folder + f);
  removeDir(folder);
  return 0;
}
