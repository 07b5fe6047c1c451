// Speed of the tree paths: height lookups in the yield tables (one per placed tree), and
// 10,000 trees of 20 to 80 pixels drawn by character into a 1500 × 500 view with depth and
// identity, beside the platform canvas's smooth stretch of the same picture cells.
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "program_folder_main.h"
#include "geometry/r_base_random.h"
#include "platform/p_canvas.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"
#include "trees_world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// The three timings share one world and one fixed list of trees, both built at first use and kept
// until the process ends. Each benchmark calls world() before it touches treeMan, profiles or os,
// because the world's constructor creates what those globals hold. The two drawing benchmarks walk
// the same list in the same order, so their times can be set side by side, and both reset their
// buffers with the clock paused.
constexpr int viewW = 1500, viewH = 500, treeCount = 10000;

using World = TreesWorld;
World& world() {
  static World w("trees");
  return w;
}

struct Tree {
  int species, x, y, h;
  double distance;
};
// The seed is fixed, so every run of a build draws the same trees. The braces in push_back also
// fix the order in which the random numbers are taken.
const std::vector<Tree>& trees() {
  static std::vector<Tree> list = [] {
    std::mt19937 rnd(7);
    std::uniform_real_distribution<double> u(0, 1);
    const int kinds[] = {1, 2, 5, 8, 13, 15};
    std::vector<Tree> out;
    for (int i = 0; i < treeCount; ++i) {
      int h = 20 + static_cast<int>(61 * u(rnd));
      // y is the foot of the tree and runs from h to 499, so the top, y - h, never falls above the
      // view: a tree of 80 pixels stands at 80 or lower. x is free, so a tree may overhang the
      // left or right edge.
      out.push_back({kinds[i % 6], static_cast<int>(viewW * u(rnd)), h + static_cast<int>((viewH - h) * u(rnd)), h,
                     50 + 2000 * u(rnd)});
    }
    return out;
  }();
  return list;
}

void BM_treeHeight(benchmark::State& state) {
  world();
  TtreeMan& man = *treeMan;
  const int kinds[] = {1, 2, 5, 6, 8, 13, 15, 256, 294};
  std::mt19937 rnd(3);
  std::vector<std::array<int, 3>> asks(4096);
  for (auto& a : asks) a = {kinds[rnd() % 9], 4 + static_cast<int>(rnd() % 22), static_cast<int>(rnd() % 120)};
  size_t i = 0;
  double sum = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division and needs the table length to be a power of two:
    // 4096 & 4095 is 0 again.
    const auto& a = asks[i++ & 4095];
    sum += man.treeHeight(a[0], a[1], a[2]);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["us_per_tree"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_treeHeight)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

void BM_drawTreesWithDepth(benchmark::State& state) {
  world();
  TtreeProfileDraw draw;
  draw.setProfile(profiles->getItem(0));
  draw.setSeason(seasonSummer);
  Tbm24 bm;
  bm.setsize(viewW, viewH);
  Tdepth8 depth;
  depth.setSize(viewW, viewH);
  Tdepth4 ids;
  ids.setSize(viewW, viewH);
  for (auto _ : state) {
    state.PauseTiming();
    bm.fillWhite();
    depth.clear();
    ids.clear();
    os->random->clear();
    state.ResumeTiming();
    int id = 0;
    for (const auto& t : trees())
      draw.place(bm, &depth, &ids,
                 t.species, id++, t.x, t.y, t.h, 300000.0 + t.x, 700000, t.distance, t.h / 4.0, 0);
  }
}
BENCHMARK(BM_drawTreesWithDepth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// the platform's smooth stretch of the same cells, without depth, identity or reshaping
void BM_platformSmoothStretch(benchmark::State& state) {
  world();
  Tbm24 bm;
  bm.setsize(viewW, viewH);
  std::vector<TtransparentBm24*> strips;
  // The codes stand in the same order as kinds in trees(), so strip i % 6 is the species of tree
  // i. Change one list and the other must follow.
  for (int code : {1, 2, 5, 8, 13, 15}) strips.push_back(treeMan->getImage(defAlternateCode(code), seasonSummer));
  TCanvas& cv = bm.cv();
  for (auto _ : state) {
    state.PauseTiming();
    bm.fillWhite();
    state.ResumeTiming();
    int i = 0;
    for (const auto& t : trees()) {
      TtransparentBm24* s = strips[i++ % 6];
      // The width keeps the proportions of the source cell, whose last 8 columns are left out.
      // With a strip 432 wide and 200 high, cell is 108, and a tree of 50 pixels gets w = 100 * 50
      // / 200 = 25, drawn 12 to either side of x.
      int cell = s->width() / 4, w = (cell - 8) * t.h / s->height();
      cv.stretchDraw(TRect{t.x - w / 2, t.y - t.h, t.x + w / 2, t.y}, s->bitmap(), TRect{0, 0, cell - 8, s->height()},
                     true);
    }
  }
}
BENCHMARK(BM_platformSmoothStretch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return runInProgramFolder(argc, argv); }
