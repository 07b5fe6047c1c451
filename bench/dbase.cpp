// Reading every cell of a dBase table of 1,000,000 rows and 8 fields with the two readers,
// and GDAL converting the same table to CSV (ogr2ogr into /dev/null) in the same run when it
// is installed. Rates are rows per second.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int rows = 1000000;

// File names are appended to this string directly, so it must end in a path separator and give the
// same folder on each call.
std::string scratch() { return scratchFolder("dbf"); }
std::string fileName() { return scratch() + "table.dbf"; }

// Works in two stages: TdbfMake writes a file holding the column layout, then a Tdbf opens that
// file and appends the rows. The eight widths add up to 123 bytes, so a million rows take at least
// 123 MB of disk.
void makeTable() {
  TdbfMake make;
  make.add("ID", 'N', 10, 0);
  make.add("SPECIES", 'C', 30, 0);
  make.add("AREA", 'N', 16, 4);
  make.add("PLANTED", 'D', 8, 0);
  make.add("FELLED", 'L', 1, 0);
  make.add("STEMS", 'N', 8, 0);
  make.add("OWNER", 'C', 40, 0);
  make.add("HEIGHT", 'N', 10, 2);
  make.save(fileName());
  Tdbf t;
  t.setfname(fileName());
  // one row filled through the editor, then copied as whole records
  t.addrow();
  // The setters take column, row, then value. Column numbers follow the order of the add calls
  // above, so a column inserted there shifts these.
  t.setIntegerValue(0, 0, 1);
  t.setStringValue(1, 0, "Sitka spruce £");
  t.setDoubleValue(2, 0, 12.3456);
  t.setDateValue(3, 0, 2001, 4, 5);
  t.setBooleanValue(4, 0, true);
  t.setIntegerValue(5, 0, 2500);
  t.setStringValue(6, 0, "Forestry and Land Scotland");
  t.setDoubleValue(7, 0, 17.25);
  std::vector<char> rec(t.recordsize);
  t.gotorow(0);
  t.getdata(rec.data(), t.recordsize);
  // Row 0 exists already, so counting from 1 ends at exactly `rows` rows, all with the same
  // content, ID 1 included.
  for (int i = 1; i < rows; ++i) t.addrowWithData(rec.data());
}

void BM_TlargeDbf(benchmark::State& state) {
  for (auto _ : state) {
    TlargeDbf t;
    t.setname(fileName());
    // The summed sizes give each cell read a used result, so the reads can't be optimised away.
    size_t bytes = 0;
    for (int r = 0; r < t.records(); ++r) {
      t.goToRow(r);
      for (int c = 0; c < t.values().count(); ++c) bytes += t.values()[c].size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TlargeDbf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TreadDbf(benchmark::State& state) {
  for (auto _ : state) {
    TreadDbf t;
    t.setfname(fileName());
    size_t bytes = 0;
    // This reader is asked for each cell by column and row, with no separate step that moves to a
    // row first.
    for (int r = 0; r < t.records(); ++r)
      for (int c = 0; c < t.cols(); ++c) bytes += t.getString(c, r).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TreadDbf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GdalToCsv(benchmark::State& state) {
  // The shell's exit status is non-zero when the tool is not found. SkipWithError does not leave
  // the function, hence the return.
  if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
    state.SkipWithError("ogr2ogr is not installed");
    return;
  }
  const std::string command = "ogr2ogr -f CSV /vsistdout/ '" + fileName() + "' > /dev/null 2>&1";
  // The time includes starting a shell and the ogr2ogr process, not just the conversion.
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GdalToCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  os = std::make_unique<Tos>();
  // Made once before the benchmarks run, so building the table is in none of the timings.
  makeTable();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  deleteFile(fileName());
  removeDir(scratch());
  finalizeServices();
  return 0;
}
