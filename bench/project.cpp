// Opening, saving and saving as a project of 2,000 compartments and 10 feature layers of
// 50,000 objects each, beside the sqlite3 shell's ".backup" of the same file. Opening copies
// the file into the working copy, checks it and reads every layer; saving writes the layers
// and puts a flushed snapshot in place of the user's file. Importing a file of views into a
// project. Times in milliseconds.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string folder() { return scratchFolder("project"); }
std::string userFile() { return folder() + "user.silvantadb"; }

TpolyXyValues square(double x, double y, double size) {
  return TpolyXyValues{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}};
}

// the user's project: made once
void makeProject() {
  if (fileExists(userFile())) return;
  Tsilvanta p("");
  TgobArray woods;
  for (int i = 0; i < 2000; ++i) woods.add(6, square(200000 + (i % 50) * 120.0, 600000 + (i / 50) * 120.0, 100));
  TdraDb(*p.db).write("woodland", woods);
  for (int l = 0; l < 10; ++l) {
    TfeatureLayer* f = p.features->getitem(p.features->add());
    f->setType(l % 2 ? 2 : 1);
    f->title = "layer " + std::to_string(l);
    auto g = std::make_unique<TgobArray>();
    for (int k = 0; k < 50000; ++k) g->add(6, square(200000 + (k % 250) * 40.0, 600000 + (k / 250) * 40.0, 30));
    g->setChanged(true);
    f->setG(std::move(g));
  }
  if (!p.saveProject(userFile(), false)) std::abort();
}

void BM_Open(benchmark::State& state) {
  makeProject();
  for (auto _ : state) {
    Tsilvanta p(userFile());
    if (p.failed() || p.features->getCount() != 10) state.SkipWithError("open failed");
    state.PauseTiming();
    p.features->abandon = true;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save(benchmark::State& state) {
  makeProject();
  Tsilvanta p(userFile());
  for (auto _ : state)
    if (!p.saveProject(userFile(), false)) state.SkipWithError(p.lastError.c_str());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAs(benchmark::State& state) {
  makeProject();
  Tsilvanta p(userFile());
  for (auto _ : state)
    if (!p.saveProject(folder() + "other.silvantadb", true)) state.SkipWithError(p.lastError.c_str());
}
BENCHMARK(BM_SaveAs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShellBackup(benchmark::State& state) {
  makeProject();
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    state.SkipWithError("no sqlite3 shell");
    return;
  }
  std::string cmd = "sqlite3 '" + userFile() + "' \".backup '" + folder() + "shell.silvantadb'\"";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
}
BENCHMARK(BM_ShellBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file of 20,000 views imported into a project: one statement a view, none scanning the
// table, so the time grows with the file (20,000 rows once took 20 s).
void BM_ImportViews(benchmark::State& state) {
  const std::string csv = folder() + "views.csv";
  std::string text = std::string(Tgaz2::csvHeader) + "\r\n";
  for (int i = 0; i < state.range(0); ++i)
    text += "\"view " + std::to_string(i) + "\"," + std::to_string(400000 + i) + ",200000,5000,1,2,3,40,90,1,2.5,3000\r\n";
  writeFileAtomic(csv, text);
  TliteDB db;
  db.setfile(folder() + "views.db");
  Tgaz2 g(db, "viewpoints");
  for (auto _ : state)
    if (!g.importCsv(csv)) state.SkipWithError("the import failed");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportViews)->Unit(benchmark::kMillisecond)->Arg(5000)->Arg(20000)->Iterations(2)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  forceDirectories(folder() + "config");
  os = std::make_unique<Tos>();
  os->setTempDir(folder() + "temp/");
  os->setconfig(folder() + "config/");
  r_settings::settings().db->setfile(os->fconfig + "program.db");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
