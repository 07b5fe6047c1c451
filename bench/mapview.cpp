// Speed of the map view: a full redraw of a 1920 × 1080 view at 1:10,000 over 5,000
// compartments and three feature layers of 50,000 line vertices in all, beside filling the
// same rings with the platform canvas's plain polygon call; and one pointer move of the
// polygon tool (the woodland's edge test and the snap layers) over them.
#include "platform/p_files.h"
#include "compartment_fill.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_events.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "trees_world.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr int compartments = 5000, across = 100;   // 100 × 50 compartments of 40 m
constexpr double side = 40, gap = 4, x0 = 400000, y0 = 300000;
constexpr int viewW = 1920, viewH = 1080;
constexpr int lineVertices = 50000, linesPerLayer = 50;

struct World : TreesWorld {
  std::unique_ptr<TliteDB> project;
  std::unique_ptr<Twoodland> woodland;
  std::unique_ptr<TfeatureLayers> features;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TviewPanel2> panel;
  std::unique_ptr<Ts3Events> events;
  World() : TreesWorld("mapview", true) {
    project = std::make_unique<TliteDB>();
    project->setfile(folder + "project.db");
    project->createSettingsTable();
    TgobArray list;
    for (const char* c : {"start", "finish"}) list.addColumn(c, "", ftInteger);
    list.addColumn("events", "", ftString);
    for (int i = 0; i < compartments; ++i) {
      double x = x0 + (i % across) * (side + gap), y = y0 + (i / across) * (side + gap);
      int k = list.add(obPolygon, TpolyXyValues{{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}});
      list.getItem(k)->setdata("events", i % 2 ? "1975=SP,8,100" : "1960=SS,14,100");
    }
    TdraDb d(*project);
    if (!d.write("woodland", list)) std::abort();
    woodland = std::make_unique<Twoodland>(project.get());
    woodland->opacity = 100;
    woodland->setYear(2020);
    if (woodland->getCount() != compartments) std::abort();

    // three layers of wavy lines across the compartments, 50,000 vertices in all
    features = std::make_unique<TfeatureLayers>();
    features->abandon = true;
    const int types[3] = {featureWater, featureRoads, featureLinear};
    const double width = across * (side + gap), height = (compartments / across) * (side + gap);
    const int perLine = lineVertices / 3 / linesPerLayer;
    for (int t = 0; t < 3; ++t) {
      TfeatureLayer& l = *features->getitem(features->add());
      l.setType(types[t]);
      auto g = std::make_unique<TgobArray>();
      for (int n = 0; n < linesPerLayer; ++n) {
        Txyvalues line;
        const double y = y0 + (n + 0.5 + t / 3.0) * height / linesPerLayer;
        for (int k = 0; k < perLine; ++k) {
          const double f = static_cast<double>(k) / (perLine - 1);
          line.push_back(xyrec{x0 + f * width, y + 7 * std::sin(f * 40 + n + t)});
        }
        g->add(obLine, line);
      }
      l.setG(std::move(g));
    }

    form = std::make_unique<TForm>();
    form->setBounds(0, 0, viewW, viewH);
    form->show();
    panel = std::make_unique<TviewPanel2>(form.get());
    panel->setBounds(0, 0, viewW, viewH);
    Application.processMessages();
    Tview& v = panel->view();
    v.setscale(10000);
    v.centrex = x0 + width / 2;
    v.centrey = y0 + height / 2;
    events = std::make_unique<Ts3Events>(panel.get());
    events->setG(woodland->fg);
    events->onDraw = [this](Tview* view) {
      view->canvas->brush.color = clWhite;
      view->canvas->fillRect(view->box);
      features->Draw(*view);
    };
    events->onDrawLive = [this](Tview* view) { woodland->Draw(*view); };
    for (int i = 0; i < features->getCount(); ++i) events->snapLayers->add(features->getitem(i)->g());
    panel->setTool(6);
  }
  ~World() {
    events.reset();
    panel.reset();
    form.reset();
    features.reset();
    woodland->changed = false;
    woodland.reset();
    project.reset();
  }
};
std::unique_ptr<World> theWorld;
World& world() {
  if (!theWorld) theWorld = std::make_unique<World>();
  return *theWorld;
}

void BM_mapRedraw(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) w.panel->redraw();
}
BENCHMARK(BM_mapRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// the share of the redraw that the three feature layers take
void BM_featureLayersDraw(benchmark::State& state) {
  World& w = world();
  Tview& v = w.panel->view();
  Tbm24 bm;
  bm.setsize(viewW, viewH);
  Tbm24* before = v.fbm24;
  TCanvas* canvasBefore = v.canvas;
  v.fbm24 = &bm;
  v.canvas = &bm.cv();
  const int only = static_cast<int>(state.range(0));
  for (int i = 0; i < 3; ++i) w.features->getitem(i)->visible = only < 0 || i == only;
  for (auto _ : state) w.features->Draw(v);
  for (int i = 0; i < 3; ++i) w.features->getitem(i)->visible = true;
  v.fbm24 = before;
  v.canvas = canvasBefore;
}
BENCHMARK(BM_featureLayersDraw)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// the same rings filled with the platform canvas's plain polygon call, for comparison
void BM_platformPolygonFill(benchmark::State& state) {
  World& w = world();
  Tview& v = w.panel->view();
  Tbm24 bm;
  bm.setsize(viewW, viewH);
  TCanvas& dc = bm.cv();
  Tpoints pts;
  TiList counts;
  for (auto _ : state) platformFillCompartments(*w.woodland, v, dc, pts, counts);
}
BENCHMARK(BM_platformPolygonFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// one move of the polygon tool, with a ring begun: the woodland's edge test, then the snap
// layers, alternating between a compartment corner and open ground near a line
void BM_polygonToolMove(benchmark::State& state) {
  World& w = world();
  Tview& v = w.panel->view();
  TpolyTool& tool = *w.events->polyTool;
  tool.setTool(6);
  tool.xy = {xyrec{x0 + 10, y0 + 10}};
  auto refresh = tool.onNeedRefresh;
  tool.onNeedRefresh = nullptr;   // the overlay copy is measured apart
  const xyrec spots[2] = {{x0 + 44 * 30 + 0.5, y0 + 44 * 20 + 0.5}, {x0 + 44 * 60 + 42, y0 + 1500}};
  int n = 0;
  for (auto _ : state) {
    const xyrec& p = spots[n++ % 2];
    v.worldx = p.x;
    v.worldy = p.y;
    tool.process(v, mvMove);
  }
  tool.onNeedRefresh = refresh;
  tool.xy.clear();
  snapping::delayedSnap.reset();
}
BENCHMARK(BM_polygonToolMove)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// the same move as the view delivers it, with the top layer's refresh and overlay
void BM_polygonToolMoveWithRefresh(benchmark::State& state) {
  World& w = world();
  w.panel->redraw();
  w.events->polyTool->xy = {xyrec{x0 + 10, y0 + 10}};
  int n = 0;
  for (auto _ : state) {
    w.panel->doMouseMove(0, 700 + (n % 2) * 300, 500 + (n % 3) * 40);
    ++n;
  }
  w.events->polyTool->xy.clear();
  snapping::delayedSnap.reset();
}
BENCHMARK(BM_polygonToolMoveWithRefresh)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // the windows and services go before the platform they stand on
  theWorld.reset();
  finalizeServices();
  Application.finalize();
  return 0;
}
