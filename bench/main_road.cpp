// The main road's waits as a user meets them, on the sample project that run.sh installs: from
// the start to the Map tab drawn, then to the first Panorama render and to the first Surface
// analysis image. Each iteration is a fresh start over the same folders; the counters are
// milliseconds from the start of the iteration.
#include "storage/r_sqlite.h"
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "app/s3_mapPage.h"
#include "app/silvanta3.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_water.h"
#include "controls/r_base_lender.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_File.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

std::string folder() { return scratchFolder("road"); }
std::string configFolder() { return folder() + "data/Tarnwick/" + userName() + "/Silvanta 3/"; }
std::string commonFolder() { return folder() + "data/Tarnwick/common data/"; }

// the sample data as run.sh lays it out; false when a maker failed
bool layOut() {
  const std::string bin = programFolder(), sample = folder() + "sample/";
  const std::string terrain = bin + "sample/GBterrain.terDb";
  forceDirectories(sample);
  forceDirectories(configFolder());
  forceDirectories(commonFolder());
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  if (!fileExists(terrain) && std::system((q(bin + "make_sample_terrain") + " " + q(terrain) + " >/dev/null").c_str()) != 0)
    return false;
  const std::string cmds[] = {
      q(bin + "make_sample_species") + " " + q(sample + "species.db"),
      q(bin + "make_sample_water") + " " + q(commonFolder() + "GBwater.db") + " " + q(terrain),
      q(bin + "make_sample_project") + " " + q(sample + "sample.silvantadb") + " " + q(sample + "species.db") + " " +
          q(terrain) + " " + q(commonFolder() + "GBwater.db"),
  };
  for (const auto& c : cmds)
    if (std::system((c + " >/dev/null 2>&1").c_str()) != 0) return false;
  return writeFileAtomic(configFolder() + "paths.txt", "terrain=" + terrain + "\r\n");
}

// user and system time of every thread of the process so far, milliseconds
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// page faults of the whole process so far (minor and major)
double processFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_minflt + u.ru_majflt);
}

template <class Done>
bool runUntil(Done done) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) return false;
    Application.processMessages();
  }
  return true;
}

// a click on a control, as the window system gives it
void click(TWinControl* c) {
  TPoint p = c->clientToScreen(TPoint{c->width() / 2, c->height() / 2});
  Application.simulateMouse(WM_MOUSEMOVE, p);
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
}

void release() {
  GBwater.reset();
  GBter.reset();
  commonData.reset();
  profiles.reset();
  treeMan.reset();
  recent2.reset();
  r_settings::release();
}

void BM_StartToMapPanoramaAndAnalysis(benchmark::State& state) {
  if (!layOut()) {
    state.SkipWithError("the sample data could not be made");
    return;
  }
  double mapMs = 0, panoramaMs = 0, analysisMs = 0;
  double panoramaCpuMs = 0;   // the whole process's, every thread's, to the first Panorama
  double panoramaFaults = 0;  // page faults of the process over the same span
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(folder() + "sample/sample.silvantadb", configFolder() + "current.silvantadb",
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    const double cpu0 = processCpuMs();
    const double faults0 = processFaults();
    const auto t0 = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
    os.reset();
    r_settings::release();
    if (!isOk()) {
      state.SkipWithError("the start refused");
      return;
    }
    treeMan = std::make_unique<TtreeMan>(*r_settings::settings().db, folder() + "sample/species.db",
                                         os->fconfig + "custom trees/");
    auto form = std::make_unique<TForm1>();
    form->setBounds(0, 0, 1204, 700);
    form->showMain();
    bool ok = runUntil([&] { return form->selected() && form->mapPage && form->mapPage->vp2->liveBm().width() > 0; });
    mapMs += since();
    click(form->find(tabPanorama));
    ok = ok && runUntil([&] {
      return form->landscapePage && form->landscapePage->landscapePanel->renders > 0 &&
             !form->landscapePage->landscapePanel->drawing;
    });
    panoramaMs += since();
    panoramaCpuMs += processCpuMs() - cpu0;
    panoramaFaults += processFaults() - faults0;
    // SILVANTA_BENCH_RENDERS names a folder that takes the first start's level images and
    // Panorama, to compare the pixels of two builds
    if (const char* out = std::getenv("SILVANTA_BENCH_RENDERS"); out && ok && n == 0) {
      state.PauseTiming();
      auto dump = [&](const Tbm24& img, const std::string& name) {
        std::string bytes;
        for (int y = 0; y < img.height(); ++y) bytes.append(reinterpret_cast<const char*>(img.rowPt(y)), img.width() * 3);
        writeFileAtomic(std::string(out) + "/" + name + ".bgr", bytes);
      };
      const TlandscapeMap2& levels = *form->mapPage->landscapeMap;
      dump(*levels.bm1, "level-1");
      dump(*levels.bm2, "level-2");
      dump(*levels.bm3, "level-3");
      dump(*form->landscapePage->landscape->bm, "first-panorama");
      state.ResumeTiming();
    }
    click(form->find(tabAnalysis));
    ok = ok && runUntil([&] {
      auto* page = dynamic_cast<TanalysisPage*>(form->analysisPage.get());
      return page && page->am && !page->anl->redrawRequired && page->anl->cols() > 0;
    });
    analysisMs += since();
    ++n;
    state.PauseTiming();
    form->FormClose();
    form.reset();
    release();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("a page was never drawn");
      return;
    }
  }
  state.counters["map_ms"] = mapMs / n;
  state.counters["panorama_ms"] = panoramaMs / n;
  state.counters["analysis_ms"] = analysisMs / n;
  state.counters["panorama_cpu_ms"] = panoramaCpuMs / n;
  state.counters["panorama_faults"] = panoramaFaults / n;
}
BENCHMARK(BM_StartToMapPanoramaAndAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);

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
