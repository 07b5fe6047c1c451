// The table model and its row filter over 1,000,000 rows of 6 columns held three ways (an
// object list, a dBase table, an SQLite table): a search with a text and a number condition,
// then a numeric and a text sort of the selection. The sqlite3 shell runs the same WHERE and
// ORDER BY on the SQLite file for comparison; "ratio" is the model's time over the shell's.
// SILVANTA_BENCH_ROWS sets another row count.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tables/r_dataBase.h"
#include "vector/r_Dra.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Parsed with atoi, so a value that isn't a number gives 0 rows. The loops that fill the tables
// call this on each pass, so the variable must not change during a run.
int rowCount() {
  const char* e = std::getenv("SILVANTA_BENCH_ROWS");
  return e ? std::atoi(e) : 1000000;
}

// rowOf picks with h % 8, so the modulus must follow the length of this list. Three of the eight
// names contain "oak".
const char* const species[] = {"oak", "ash", "birch", "cork oak", "alder", "scots pine", "larch", "holm oak"};

struct Row {
  std::string name, note, flag;
  int code;
  double height, area;
};

// The same i gives the same row in every store, so the three tables hold matching data without
// sharing it. The unsigned product wraps modulo 2^32: i = 1 gives h = 2654435761, hence "ash",
// code 761 and height 0.01. Heights run from 0 to 39.99.
Row rowOf(int i) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  return {species[h % 8], "plot " + std::to_string(h % 997), (h >> 7) % 2 ? "yes" : "no", static_cast<int>(h % 5000),
          (h % 4000) / 100.0, (h % 100000) / 7.0};
}

std::string folder() { return scratchFolder("tables"); }

// The static is filled by the first call, which builds the table; later calls only return the
// path.
std::string sqliteFile() {
  static std::string f = [] {
    std::string file = folder() + "t.db";
    TliteDB db;
    db.setfile(file);
    db.ExecSQL("CREATE TABLE t (name TEXT, code INTEGER, height DOUBLE, area DOUBLE, note TEXT, flag TEXT)");
    db.beginUpdate();
    for (int i = 0; i < rowCount(); ++i) {
      Row r = rowOf(i);
      // Values go in by position, in the order of the CREATE TABLE columns. searchAndSort relies
      // on name being column 0 and height column 2 in all three stores.
      db.addnewRow("t", std::vector<TsqlValue>{r.name, int64_t(r.code), r.height, r.area, r.note, r.flag});
    }
    db.endUpdate();
    return file;
  }();
  return f;
}

std::string dbaseFile() {
  static std::string f = [] {
    std::string file = folder() + "t.dbf";
    TdbfMake make;
    make.add("NAME", 'C', 12, 0);
    make.add("CODE", 'N', 10, 0);
    make.add("HEIGHT", 'N', 12, 2);
    make.add("AREA", 'N', 14, 4);
    make.add("NOTE", 'C', 12, 0);
    make.add("FLAG", 'C', 3, 0);
    make.save(file);
    Tdbf t;
    t.setfname(file);
    std::string rec(static_cast<size_t>(t.recordsize), ' ');
    // Cuts the text to the field's width and writes only its own characters, padding on the left
    // when right is set. Code 761 in the 10-wide field at 13 has a pad of 7 and lands on bytes 20
    // to 22.
    auto put = [&](size_t at, size_t width, const std::string& s, bool right) {
      std::string v = s.substr(0, width);
      size_t pad = width - v.size();
      rec.replace(at + (right ? pad : 0), v.size(), v);
    };
    for (int i = 0; i < rowCount(); ++i) {
      Row r = rowOf(i);
      // Without this blanking, a short name would keep the tail of the longer one before it.
      std::fill(rec.begin(), rec.end(), ' ');
      char num[32];
      // Byte 0 is the dBase deletion mark, and its space means a live record. Each offset is the
      // one before plus that field's width: 1, 13, 23, 35, 49, 61.
      put(1, 12, r.name, false);
      put(13, 10, std::to_string(r.code), true);
      std::snprintf(num, sizeof num, "%.2f", r.height);
      put(23, 12, num, true);
      std::snprintf(num, sizeof num, "%.4f", r.area);
      put(35, 14, num, true);
      put(49, 12, r.note, false);
      put(61, 3, r.flag, false);
      t.addrowWithData(rec.data());
    }
    return file;
  }();
  return f;
}

// Built once and never freed, so the pointer BM_ObjectList hands to Tdata stays valid for the
// whole run.
TgobArray& objects() {
  static TgobArray* g = [] {
    auto* list = new TgobArray();
    const char* names[] = {"name", "code", "height", "area", "note", "flag"};
    const int types[] = {ftString, ftInteger, ftFloat, ftFloat, ftString, ftString};
    for (int c = 0; c < 6; ++c) list->insertColumn(-1, names[c], "", types[c], 2);
    for (int i = 0; i < rowCount(); ++i) {
      Row r = rowOf(i);
      int at = list->add(obPoint, Txyvalues{{double(i), double(i)}});
      Tgob* o = list->getItem(at);
      o->setcol(0, r.name);
      o->setcol(1, std::to_string(r.code));
      o->setcol(2, Tos::DoubleToStrUK(2, r.height));
      o->setcol(3, Tos::DoubleToStrUK(4, r.area));
      o->setcol(4, r.note);
      o->setcol(5, r.flag);
    }
    return list;
  }();
  return *g;
}

double shellSeconds() {
  static double s = [] {
    // sqliteFile() is called before the clock starts, so building the table is not counted in the
    // shell's time.
    std::string cmd = "sqlite3 '" + sqliteFile() +
                      "' \"SELECT rowid FROM t WHERE instr(name, 'oak') > 0 AND height > 20 ORDER BY height;"
                      " SELECT rowid FROM t WHERE instr(name, 'oak') > 0 AND height > 20 ORDER BY name COLLATE NOCASE;\" > /dev/null";
    auto t0 = std::chrono::steady_clock::now();
    // A failed command, such as a missing sqlite3, yields 0, and searchAndSort then leaves out the
    // ratio.
    if (std::system(cmd.c_str()) != 0) return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }();
  return s;
}

void searchAndSort(benchmark::State& state, Tdata& d) {
  // Fetched ahead of the timed loop. The first benchmark to run therefore also builds the SQLite
  // file, whichever store it measures.
  double shell = shellSeconds();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    TdataFilter f(&d);
    TdataFilterItem* text = f.add(0);
    text->op = 1;
    text->strValue = "oak";
    TdataFilterItem* number = f.add(2);
    number->op = 11;
    number->dValue = 20;
    number->ftType = ftFloat;
    f.search();
    f.SortSelection(2, true, true);
    f.SortSelection(0, true, false);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The benchmarks are registered with UseManualTime, so this figure is the one reported. It
    // covers making the filter, one search and both sorts.
    state.SetIterationTime(s);
    state.counters["selected"] = static_cast<double>(f.selected().size());
    if (shell > 0) state.counters["ratio"] = s / shell;
  }
  state.counters["shell_s"] = shell;
}

void BM_ObjectList(benchmark::State& state) {
  os = std::make_unique<Tos>();
  Tdata d;
  d.setg(&objects());
  searchAndSort(state, d);
}

void BM_Dbase(benchmark::State& state) {
  os = std::make_unique<Tos>();
  os->setTempDir(folder());
  Tdata d;
  // The table is built here if need be, outside the timed span.
  d.setname(dbaseFile());
  searchAndSort(state, d);
}

void BM_Sqlite(benchmark::State& state) {
  os = std::make_unique<Tos>();
  Tdata d;
  d.setname(sqliteFile());
  d.setTable("t");
  searchAndSort(state, d);
}

BENCHMARK(BM_ObjectList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbase)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // the scratch tables are large: they go with the run
  for (const char* f : {"t.db", "t.dbf", "t.cpg"}) deleteFile(folder() + f);
  // Clears whatever else the run left in the folder before the folder itself is removed.
  for (const auto& r : listFolder(folder())) deleteFile(folder() + r.name);
  removeDir(folder());
  return 0;
}
