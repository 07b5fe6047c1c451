// Speed of the Map tab's information panels over 5,000 compartments of six events: the path
// of one pointer move (the identity under a random pixel of a 1920 × 1080 map, the compartment
// information panel taking it, and its paint), and the woodland legend rebuilt from the
// statistics with its entries laid out. The same pointer move over a map of 20,000 forest
// inventory polygons read from an inventory shapefile.
#include "platform/p_files.h"
#include "app/s3_compartmentPanel.h"
#include "app/s3_legend.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_window.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "trees_world.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <random>

namespace {

constexpr int compartments = 5000, across = 100;   // 100 × 50 compartments of 40 m
constexpr double side = 40, gap = 4;
constexpr int viewW = 1920, viewH = 1080;

struct World : TreesWorld {
  std::unique_ptr<TliteDB> project;
  std::unique_ptr<Twoodland> woodland;
  TfeatureLayers features;
  Tview view;
  Tbm24 bm;
  std::unique_ptr<TForm> form;
  World() : TreesWorld("mappanels") {
    project = std::make_unique<TliteDB>();
    project->setfile(folder + "project.db");
    project->createSettingsTable();
    TgobArray list;
    for (const char* c : {"start", "finish"}) list.addColumn(c, "", ftInteger);
    list.addColumn("events", "", ftString);
    const char* events[] = {"1960=SS,14,100 1990=THIN,1,30 2000=CLEAR 2002=SP,10,70 2002=SS,16,30 2010=MANAGE,3",
                            "1975=SP,8,100 1980=NAME,North%20block 1995=SS,20,50 2005=CLEAR 2007=OK,6,100 2015=OPEN"};
    for (int i = 0; i < compartments; ++i) {
      double x = 400000 + (i % across) * (side + gap), y = 300000 + (i / across) * (side + gap);
      int k = list.add(obPolygon, TpolyXyValues{{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}});
      list.getItem(k)->setdata("events", events[i % 2]);
    }
    TdraDb d(*project);
    if (!d.write("woodland", list)) std::abort();
    woodland = std::make_unique<Twoodland>(project.get());
    if (woodland->getCount() != compartments) std::abort();
    woodland->setYear(2020);
    // a 1:10,000 map over the whole block, its identities drawn as the map page draws them
    bm.setsize(viewW, viewH);
    view.box = TRect{0, 0, viewW, viewH};
    view.centrex = 400000 + across * (side + gap) / 2;
    view.centrey = 300000 + (compartments / across) * (side + gap) / 2;
    view.setmp(2.5);
    view.fbm24 = &bm;
    features.woodland = woodland.get();
    features.RefreshIDmap(view);
    form = std::make_unique<TForm>();
    form->setBounds(0, 0, 400, 700);
  }
  ~World() {
    form.reset();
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

// The compartment panel following the pointer to random places of a view and painting;
// counted: the moves whose panel found something (hit).
void pointerMoves(benchmark::State& state, TfeatureLayers& features, Tview& view, const char* counter,
                  const std::function<bool(const TcompartmentPanel&)>& hit) {
  World& w = world();
  TcompartmentPanel panel(w.form.get(), w.woodland.get());
  panel.features = &features;
  panel.setBounds(0, 0, 300, 600);
  Tbm24 canvas;
  canvas.setsize(300, 600);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> px(0, viewW - 1), py(0, viewH - 1);
  int found = 0;
  for (auto _ : state) {
    double x = 0, y = 0;
    view.worldXY(x, y, px(random), py(random));
    panel.setCoordinate(x, y, 0);
    panel.paint(canvas.cv());
    found += hit(panel);
  }
  state.counters[counter] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}

void BM_pointerMove5000(benchmark::State& state) {
  World& w = world();
  pointerMoves(state, w.features, w.view, "on a compartment",
               [](const TcompartmentPanel& p) { return p.c != nullptr; });
}
BENCHMARK(BM_pointerMove5000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// 20,000 inventory polygons of 20 m with 4 m between them, 200 × 100, away from the
// compartments, in a shapefile the inventory reads through its side index; a map of them at
// 1:10,000 whose identities the feature layers draw
constexpr int inventoryPolygons = 20000, inventoryAcross = 200;
constexpr double inventorySide = 20, inventoryGap = 4;
struct InventoryWorld {
  TfeatureLayers features;
  Tview view;
  Tbm24 bm;
  // the project's woodland, which its feature layers draw the compartments' identities
  // through (none of them lies under this view)
  InventoryWorld(const std::string& folder, Twoodland& woodland) {
    features.woodland = &woodland;
    TgobArray g;
    g.addColumn("CATEGORY", "", ftString);
    g.addColumn("IFT_IOA", "", ftString);
    const char* types[] = {"Conifer", "Broadleaved", "Young trees", "Assumed woodland"};
    for (int i = 0; i < inventoryPolygons; ++i) {
      const double x = 500000 + (i % inventoryAcross) * (inventorySide + inventoryGap);
      const double y = 300000 + (i / inventoryAcross) * (inventorySide + inventoryGap);
      const double s = inventorySide;
      Tgob* ob = g.getItem(g.add(obPolygon, TpolyXyValues{{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}}));
      ob->setdata("CATEGORY", i % 7 == 0 ? "Non woodland" : "Woodland");
      ob->setdata("IFT_IOA", i % 7 == 0 ? "Grassland" : types[i % 4]);
    }
    os->commonDataDir = folder;
    if (!SaveVectorFile(g, 27700, folder + "nfi.shp")) std::abort();
    openForestInventory(folder + "nfi.shp", folder + "no roads.shp");
    if (!nfi || !nfi->valid()) std::abort();
    features.getitem(features.add())->setType(featureInventory);
    bm.setsize(viewW, viewH);
    view.box = TRect{0, 0, viewW, viewH};
    view.centrex = 500000 + inventoryAcross * (inventorySide + inventoryGap) / 2;
    view.centrey = 300000 + (inventoryPolygons / inventoryAcross) * (inventorySide + inventoryGap) / 2;
    view.setmp(2.5);
    view.fbm24 = &bm;
    features.RefreshIDmap(view);
    if (features.NFIcount() != inventoryPolygons) std::abort();
  }
  ~InventoryWorld() { nfi.reset(); }
};
std::unique_ptr<InventoryWorld> theInventory;

void BM_pointerMoveInventory20000(benchmark::State& state) {
  World& w = world();
  if (!theInventory) theInventory = std::make_unique<InventoryWorld>(w.folder, *w.woodland);
  InventoryWorld& inv = *theInventory;
  pointerMoves(state, inv.features, inv.view, "on a polygon",
               [](const TcompartmentPanel& p) { return p.fgob != nullptr; });
}
BENCHMARK(BM_pointerMoveInventory20000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_legendRebuild5000(benchmark::State& state) {
  World& w = world();
  TlegendPanel legend(w.form.get(), w.woodland.get());
  legend.setBounds(0, 0, 300, 400);
  w.woodland->foption = woSpecies;
  for (auto _ : state) {
    legend.reenter();
    benchmark::DoNotOptimize(legend.a.size());
  }
  state.counters["entries"] = static_cast<double>(legend.a.size());
}
BENCHMARK(BM_legendRebuild5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
  // the panels' windows go before the application
  theInventory.reset();
  theWorld.reset();
  Application.finalize();
  return 0;
}
