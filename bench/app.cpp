// The program's start to the Map tab drawn, on the sample terrain, and F1 saving a project of
// 2,000 compartments beside the sqlite3 shell's ".backup" of the same working copy (the
// counter "ratio" is F1's time over the shell's). Times in milliseconds.
#include "app/s3_mapPage.h"
#include "controls/r_base_lender.h"
#include "mapview/r_viewPanel2.h"
#include "app/silvanta3.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_water.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_project.h"
#include "project/s3_treeProfile.h"
#include "raster/r_base_bitmap.h"
#include "services/r_File.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string folder() { return scratchFolder("app"); }

std::string terrain() {
  std::string t = programFolder() + "sample/GBterrain.terDb";
  if (!fileExists(t)) {
    forceDirectories(programFolder() + "sample");
    std::string cmd = "'" + programFolder() + "make_sample_terrain' '" + t + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0 || !fileExists(t)) return "";
  }
  return t;
}

std::string configFolder() { return folder() + "data/Tarnwick/" + userName() + "/Silvanta 3/"; }

// the start as main runs it, on a paths list naming the sample terrain
bool startServices() {
  os.reset();
  r_settings::release();
  return isOk();
}

void release() {
  GBwater.reset();
  GBter.reset();
  commonData.reset();
  profiles.reset();
  recent2.reset();
  r_settings::release();
}

template <class Done>
void runUntil(Done done) {
  auto start = std::chrono::steady_clock::now();
  while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Application.processMessages();
}

// state.range(0) 0: the default base map, whose national-grid tiles are asked for in the
// background (without a network the service is found unreachable and the map drawn with
// the tiles marked missing); 1: new projects take an empty base map
void BM_StartToMapTab(benchmark::State& state) {
  if (terrain().empty()) {
    state.SkipWithError("no sample terrain");
    return;
  }
  forceDirectories(configFolder());
  writeFileAtomic(configFolder() + "paths.txt", "terrain=" + terrain() + "\r\n");
  for (auto _ : state) {
    if (!startServices()) {
      state.SkipWithError("the start refused");
      return;
    }
    if (state.range(0) == 1) {
      state.PauseTiming();
      deleteFile(configFolder() + "current.silvantadb");
      TbaseMap4 none;
      none.save(*r_settings::settings().db);
      state.ResumeTiming();
    }
    auto form = std::make_unique<TForm1>();
    form->setBounds(0, 0, 1204, 700);
    form->showMain();
    runUntil([&] { return form->selected() && form->mapPage && form->mapPage->vp2->liveBm().width() > 0; });
    state.PauseTiming();
    form.reset();
    release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToMapTab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

TpolyXyValues square(double x, double y, double size) {
  return TpolyXyValues{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}};
}

void BM_F1Save2000Compartments(benchmark::State& state) {
  if (terrain().empty() || std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    state.SkipWithError("no sample terrain or no sqlite3 shell");
    return;
  }
  forceDirectories(configFolder());
  writeFileAtomic(configFolder() + "paths.txt", "terrain=" + terrain() + "\r\n");
  if (!startServices()) {
    state.SkipWithError("the start refused");
    return;
  }
  {
    Tsilvanta p("");
    TgobArray woods;
    for (int i = 0; i < 2000; ++i) woods.add(6, square(200000 + (i % 50) * 120.0, 600000 + (i / 50) * 120.0, 100));
    TdraDb(*p.db).write("woodland", woods);
  }
  auto form = std::make_unique<TForm1>();
  form->showMain();
  runUntil([&] { return form->selected() != nullptr; });
  const std::string target = folder() + "saved.silvantadb";
  if (!form->project->saveProject(target, false)) {
    state.SkipWithError("the first save failed");
    return;
  }
  form->showFileName(target);
  int n = 0;
  auto f0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Application.postMessage(form.get(), WM_KEYUP, VK_F1, 0);
    Application.processMessages();
    ++n;
  }
  double f1Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count() / n;
  // the shell's backup of the same working copy, timed apart
  const std::string cmd = "sqlite3 '" + configFolder() + "current.silvantadb' \".backup '" + folder() + "shell.db'\"";
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
  double shellMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
  state.counters["f1_ms"] = f1Ms;
  state.counters["shell_ms"] = shellMs;
  state.counters["ratio"] = f1Ms / shellMs;
  form.reset();
  release();
}
BENCHMARK(BM_F1Save2000Compartments)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  forceDirectories(folder() + "data");
  forceDirectories(folder() + "documents");
  ::setenv("XDG_DATA_HOME", (folder() + "data").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (folder() + "documents").c_str(), 1);
  Application.initialize(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
