// Speed of the woodland: replaying 5,000 compartments of six events for a year, drawing
// 5,000 compartments into a 1920 × 1080 map at 1:10,000 under the species option beside the
// platform canvas's plain polygon fill of the same rings, and placing trees.
#include "platform/p_files.h"
#include "program_folder_main.h"
#include "compartment_fill.h"
#include "geometry/r_base_random.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "trees_world.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// One world, built at first use, writes a grid of square compartments to a project database and
// loads a Twoodland from it, and the benchmarks all work on that one object. Its year, option and
// occupied-cell bitmap therefore carry over from one benchmark to the next. Species drawing and
// tree placing set the year 2020 themselves, since the replay can stop at any year from 2000 to
// 2030.
constexpr int compartments = 5000, across = 100;   // 100 × 50 compartments of 40 m
constexpr double side = 40, gap = 4;
constexpr int viewW = 1920, viewH = 1080;

struct World : TreesWorld {
  std::unique_ptr<TliteDB> project;
  std::unique_ptr<Twoodland> woodland;
  World() : TreesWorld("woodland") {
    project = std::make_unique<TliteDB>();
    project->setfile(folder + "project.db");
    project->createSettingsTable();
    // the table written in one go, then loaded as a project opens it
    TgobArray list;
    for (const char* c : {"start", "finish"}) list.addColumn(c, "", ftInteger);
    list.addColumn("events", "", ftString);
    // Six events in each string, two of them in 2002 in the first. Even compartments take the
    // first string and odd ones the second, so a replay meets two different histories in turn.
    const char* events[] = {"1960=SS,14,100 1990=THIN,1,30 2000=CLEAR 2002=SP,10,70 2002=SS,16,30 2010=MANAGE,3",
                            "1975=SP,8,100 1980=NAME,North%20block 1995=SS,20,50 2005=CLEAR 2007=OK,6,100 2015=OPEN"};
    for (int i = 0; i < compartments; ++i) {
      // The pitch is side + gap = 44 m. Compartment 250 is column 50 of row 2, so its corner is at
      // 402200, 300088.
      double x = 400000 + (i % across) * (side + gap), y = 300000 + (i / across) * (side + gap);
      int k = list.add(obPolygon, TpolyXyValues{{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}});
      list.getItem(k)->setdata("events", events[i % 2]);
      list.getItem(k)->fcaption = i % 3 == 0 ? "subcmpt" : "";
    }
    TdraDb d(*project);
    if (!d.write("woodland", list)) std::abort();
    woodland = std::make_unique<Twoodland>(project.get());
    woodland->opacity = 100;
    // A short load would make every timing look better than it is, so the run stops here instead.
    if (woodland->getCount() != compartments) std::abort();
  }
  ~World() {
    woodland->changed = false;
    // The woodland was given a raw pointer to the project database, so it must go first. The base
    // destructor runs after this one and removes the folder with the database file in it.
    woodland.reset();
    project.reset();
  }
};
World& world() {
  static World w;
  return w;
}

void BM_setYear5000(benchmark::State& state) {
  Twoodland& w = *world().woodland;
  int year = 2000;
  for (auto _ : state) {
    w.setYear(year);
    // The year differs from the last at every pass: 31 years forward one at a time, then one jump
    // back from 2030 to 2000.
    year = year == 2030 ? 2000 : year + 1;
    benchmark::DoNotOptimize(w.getComp(0)->fstems);
  }
}
BENCHMARK(BM_setYear5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// a 1:10,000 map holding every compartment
struct Map {
  Tview v;
  Tbm24 bm;
  Map() {
    bm.setsize(viewW, viewH);
    bm.fillWhite();
    v.box = TRect{0, 0, viewW, viewH};
    v.setscale(10000);
    // The middle of the grid: 100 columns of 44 m make 4,400 m, so x is 402200; 50 rows make 2,200
    // m, so y is 301100.
    v.centrex = 400000 + across * (side + gap) / 2;
    v.centrey = 300000 + (compartments / across) * (side + gap) / 2;
    // The view points at the bitmap beside it, so a copied Map would still draw into the first
    // one's picture.
    v.fbm24 = &bm;
  }
};

void BM_drawSpecies5000(benchmark::State& state) {
  Twoodland& w = *world().woodland;
  w.setYear(2020);
  w.setOption(woSpecies);
  Map m;
  // The picture is not whitened between passes; each one draws over the last.
  for (auto _ : state) w.Draw(m.v);
}
BENCHMARK(BM_drawSpecies5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_platformPolygonFill5000(benchmark::State& state) {
  Twoodland& w = *world().woodland;
  Map m;
  TCanvas& dc = m.bm.cv();
  Tpoints pts;
  TiList counts;
  for (auto _ : state) platformFillCompartments(w, m.v, dc, pts, counts);
}
BENCHMARK(BM_platformPolygonFill5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_getTree(benchmark::State& state) {
  Twoodland& w = *world().woodland;
  w.setYear(2020);
  Tcompartment& c = *w.getComp(0);
  w.fobX = c.gob->x1;
  w.fobY = c.gob->y1;
  double x = 0, y = 0, h = 0;
  int uid = 0, age = 0, raw = 0, pic = 0;
  int n = 0;
  for (auto _ : state) {
    // a fresh occupied-cell bitmap every 1,000 trees, as the renderer clears it per view
    if (n++ % 1000 == 0) w.clearCloseBm();
    // n has already been raised, so the first tree comes from compartment 1. Over 100,000
    // iterations each compartment is asked 20 times, and the clearing above is part of the
    // measured time.
    w.getComp(n % compartments)->getTree(x, y, uid, age, h, raw, pic);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_getTree)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runInProgramFolder(argc, argv); }
