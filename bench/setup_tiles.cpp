// The tile view of the user's terrain tiles: shading a set of 400 tiles (a 20 x 20 block of
// 10 x 10-node ESRI grids at 5 m) over the view zoomed to the set, on views of 300 x 260 and
// 1200 x 1040 pixels. Web tiles are left out: the view has no tile source, so the time is the
// index read and the shading alone.
#include "app/r_osmPanel.h"
#include "app/r_terPanel.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite_edit.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string folder() { return scratchFolder("setup"); }

// the terrain database with one set of 400 tiles, made once
TterDbEdit& database() {
  static std::unique_ptr<TterDbEdit> te;
  if (te) return *te;
  forceDirectories(folder() + "tiles");
  TStringList files;
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 20; ++col) {
      std::string t = "ncols 10\nnrows 10\nxllcorner " + std::to_string(300000 + col * 50) + "\nyllcorner " +
                      std::to_string(700000 + row * 50) + "\ncellsize 5\n";
      for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) t += std::to_string(100 + row + c) + " ";
        t += "\n";
      }
      std::string f = folder() + "tiles/" + std::to_string(row) + "_" + std::to_string(col) + ".asc";
      writeFileAtomic(f, t);
      files.add(f);
    }
  te = std::make_unique<TterDbEdit>(folder() + "terrain.terDb");
  te->showProgress = false;
  te->add("block", files);
  te->RefreshDatasets();
  return *te;
}

void BM_ShadeSetOf400Tiles(benchmark::State& state) {
  TterDbEdit& te = database();
  if (te.count() != 1 || te.getItem(0)->count < 400) {
    state.SkipWithError("the tile set was not built");
    return;
  }
  TForm form;
  form.setBounds(0, 0, static_cast<int>(state.range(0)) + 20, static_cast<int>(state.range(1)) + 20);
  form.show();
  TterItem ti(&form, nullptr);
  ti.osm->wt = nullptr;
  ti.setBounds(0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Application.processMessages();
  ti.doResize();
  ti.db = te.db.get();
  ti.tg = te.getItem(0);
  ti.reenter();
  Tview& view = *ti.getView();
  Tbm24& bm = *ti.osm->bm;
  if (bm.width() != state.range(0)) {
    state.SkipWithError("the view was not sized");
    return;
  }
  for (auto _ : state) {
    bm.fillWhite();
    ti.doTileDraw(view);
    benchmark::ClobberMemory();
  }
  state.counters["tiles"] = te.getItem(0)->count;
  state.counters["pixels"] = static_cast<double>(bm.width()) * bm.height();
}
BENCHMARK(BM_ShadeSetOf400Tiles)->Args({300, 260})->Args({1200, 1040})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  forceDirectories(folder() + "data");
  ::setenv("XDG_DATA_HOME", (folder() + "data").c_str(), 1);
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  os->initDirectories("Silvanta 3", false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
