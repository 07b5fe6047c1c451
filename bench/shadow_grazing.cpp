// The hard-shadow pass with the sun grazing a plain: a sun a millionth of a degree up, and one a
// tenth of a degree up, over a flat grid of 60 × 60 cells at 10 m. The march toward such a sun
// climbs by almost nothing a step, so it must end on the bounds of the ground rather than walk
// on until it climbs over them (goal: each pass well under a second, never the 20 s a march
// that does not end on the bounds would take). "shaded" must be 0: nothing stands over a plain.
#include "storage/r_sqlite.h"
#include "analysis/r_analysis.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "plain_degrees.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int nodes = 61;
constexpr double cell = 10, x0 = 400000, y0 = 300000;

std::string folder() { return scratchFolder("shadow"); }

struct Plain {
  Tview mapView;
  PlainDegrees ll;
  std::unique_ptr<Tanalysis> anl;
};

std::unique_ptr<Plain> thePlain;

Plain& plain() {
  if (thePlain) return *thePlain;
  if (!os) os = std::make_unique<Tos>();
  std::string asc = folder() + "plain.asc", db = folder() + "plain.terDb";
  std::string s = "ncols " + std::to_string(nodes) + "\nnrows " + std::to_string(nodes) + "\nxllcenter " +
                  Tos::DoubleToStrUK(3, x0) + "\nyllcenter " + Tos::DoubleToStrUK(3, y0) + "\ncellsize " +
                  Tos::DoubleToStrUK(3, cell) + "\nNODATA_value -9999\n";
  for (int r = 0; r < nodes; ++r)
    for (int c = 0; c < nodes; ++c) s += c + 1 < nodes ? "100 " : "100\n";
  Tos::WriteTextFile(asc, s);
  {
    TterDbEdit e(db);
    e.showProgress = false;
    TStringList files;
    files.add(asc);
    e.add("plain", files);
  }
  GBter = std::make_unique<TterLite2>(db);
  thePlain = std::make_unique<Plain>();
  Plain& p = *thePlain;
  p.mapView.box = TRect{0, 0, 40, 30};
  p.mapView.centrex = x0 + 300;
  p.mapView.centrey = y0 + 300;
  p.mapView.setmp(cell);
  p.anl = std::make_unique<Tanalysis>();
  p.anl->setLL(&p.ll);
  p.anl->setMapView(&p.mapView);
  return p;
}

// the sun's elevation in millionths of a degree
void BM_HardShadowWithTheSunGrazingAPlain(benchmark::State& state) {
  Tanalysis& a = *plain().anl;
  a.sunBearing = 0;
  a.sunElevation = static_cast<double>(state.range(0)) * 1e-6;
  for (auto _ : state) a.DrawHardSun(*a.view, 1);
  int shaded = 0;
  for (int r = 0; r < a.rows(); ++r)
    for (int c = 0; c < a.cols(); ++c) shaded += a.sunBm->isWhite(c, r);
  state.counters["shaded"] = shaded;
}
BENCHMARK(BM_HardShadowWithTheSunGrazingAPlain)->Arg(1)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  thePlain.reset();
  GBter.reset();
  finalizeServices();
  std::filesystem::remove_all(folder());
  return 0;
}
