// Speed of the standing feature kinds drawn into a 1500 x 500 landscape buffer over flat
// ground: 50 km of deer fence winding through the view, a power line of 40 lattice pylons,
// and a 50 ha solar farm. The camera answers the layers' callbacks directly (a flat ground
// and an exact projection), so the figures are the kinds' own cost without the terrain disk.
#include "controls/r_base_lender.h"
#include "platform/p_window.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "terrain3d/r_depthBase.h"
#include "vector/r_Dra.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double degrees = 180 / std::numbers::pi;

struct Scene {
  static constexpr int W = 1500, H = 500;
  double eye = 10, dpp = 60.0 / W;
  Tbm24 bm;
  Tdepth8 depth;
  TfeatureLayers layers;
  Scene() {
    bm.setsize(W, H);
    depth.setSize(W, H);
    layers.setNeedZ([](TObject* s) {
      auto* l = static_cast<TfeatureLayer*>(s);
      l->pendingZ = 0;
      l->pendingDistance = std::hypot(l->pendingX, l->pendingY);
    });
    layers.setNeedXY([this](TObject* s) {
      auto* l = static_cast<TfeatureLayer*>(s);
      const double d = std::hypot(l->pendingX, l->pendingY);
      l->pendingXi = static_cast<int>(std::nearbyint(W / 2 + std::atan2(l->pendingX, l->pendingY) * degrees / dpp));
      l->pendingYi = static_cast<int>(std::nearbyint(H / 2 - std::atan2(l->pendingZ - eye, d) * degrees / dpp));
      l->pendingInView = l->pendingXi >= 0 && l->pendingYi >= 0 && l->pendingXi < W && l->pendingYi < H;
    });
    layers.setNeedBearing([](TObject* s) { static_cast<TfeatureLayer*>(s)->pendingBearing = 0; });
  }
  // the ground of a bare render: grey, at the distance each row sees
  void reset() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (y > H / 2) {
          depth.setitem(x, y, eye / std::tan((y - H / 2) * dpp / degrees));
          bm.setPixel(x, y, Tbgr{100, 120, 100});
        } else {
          bm.setPixel(x, y, Tbgr{255, 220, 200});
        }
      }
  }
  TfeatureLayer& layer(int type) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.setG(std::make_unique<TgobArray>());
    return l;
  }
};

void drawOnly(benchmark::State& state, Scene& s) {
  for (auto _ : state) {
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
    s.layers.Draw3d(s.bm, s.depth, s.dpp, false);
    benchmark::DoNotOptimize(s.bm.rowPt(0));
  }
}

// 50 km zig-zagging across the view from 200 m to 5 km away
void DeerFence50km(benchmark::State& state) {
  Scene s;
  TfeatureLayer& l = s.layer(featureDeerFence);
  Txyvalues line;
  double length = 0, y = 200;
  xyrec last{-150, y};
  line.push_back(last);
  for (int k = 1; length < 50000; ++k) {
    y += 25;
    if (y > 5000) y = 200;
    const xyrec p{(k % 2 ? 1 : -1) * y * 0.5, y};
    length += std::hypot(p.x - last.x, p.y - last.y);
    line.push_back(p);
    last = p;
  }
  l.g()->add(obLine, line);
  drawOnly(state, s);
}

// 40 pylons 300 m apart, running away through the view from 400 m
void PowerLine40Pylons(benchmark::State& state) {
  Scene s;
  TfeatureLayer& l = s.layer(featurePowerLine);
  Txyvalues line;
  for (int k = 0; k < 40; ++k) line.push_back(xyrec{-300 + 15.0 * k, 400 + 300.0 * k});
  l.g()->add(obLine, line);
  drawOnly(state, s);
}

// a field of 1000 m by 500 m, its rows laid out once as a map drawing would
void SolarFarm50ha(benchmark::State& state) {
  Scene s;
  TfeatureLayer& l = s.layer(featureSolarFarm);
  l.g()->add(obPolygon, Txyvalues{{-500, 600}, {500, 600}, {500, 1100}, {-500, 1100}, {-500, 600}});
  l.solarFarm->generatePanels(*l.g());
  state.counters["panels"] = l.solarFarm->fpanels->getcount();
  drawOnly(state, s);
}

void BareGround(benchmark::State& state) {
  Scene s;
  for (auto _ : state) {
    s.reset();
    benchmark::DoNotOptimize(s.bm.rowPt(0));
  }
}

BENCHMARK(DeerFence50km)->Unit(benchmark::kMillisecond);
BENCHMARK(PowerLine40Pylons)->Unit(benchmark::kMillisecond);
BENCHMARK(SolarFarm50ha)->Unit(benchmark::kMillisecond);
BENCHMARK(BareGround)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
