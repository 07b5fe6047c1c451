// Speed of the Panorama render on the sample terrain (make_sample_terrain): 1500 × 500
// pixels, summer, the 20 km ground wedge, with compartments of Sitka spruce in front of the
// observer giving some 10,000 trees; the terrain disk alone; and the terrain sampling alone
// (the disk and the wedge playback with no objects); and the same view with 50 km of deer
// fence, a power line of 40 pylons or a 50 ha solar farm standing in it, against the bare
// render of that view. Then the sample project that run.sh installs, seen from its own
// viewpoint at 1500 × 500 with its trees in summer and its base map's range at 5, 10 and
// 20 km, with the trees drawn and the cost of each. And the cost of many small compartments
// (60 m squares, 0.36 ha): 12, 60, 240 and 960 of them spread from 400 m to 6 km, and 1,000
// in a block at 10 km, against the bare render of the same view, with the trees' masks read
// from runs and, as before, painted; 48 near ones from 300 m to 600 m and 1,000 spread from
// 300 m to 6 km. Each compartment case shows a checksum of its render's pixels, which a
// change of speed must leave as it was.
#include "../tools/sample_species.h"
#include "basemap/r_baseMap4.h"
#include "process_stats.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

namespace {

constexpr double obx = 299000, oby = 699713, viewBearing = 320;

std::string folder() { return scratchFolder("landscape"); }

std::string sampleFile(const std::string& name) {
  for (const char* dir : {"sample/", "build/sample/", "../build/sample/"})
    if (fileExists(std::string(dir) + name)) return std::filesystem::absolute(std::string(dir) + name).string();
  return "";
}

// the species database, the tree manager and the profiles every world shares, made once
std::unique_ptr<TliteDB> treesDb;
void makeSpecies() {
  if (treesDb) return;
  std::string error;
  if (!sample_species::write(folder() + "species.db", error)) std::abort();
  treesDb = std::make_unique<TliteDB>();
  treesDb->setfile(folder() + "trees.db");
  treeMan = std::make_unique<TtreeMan>(*treesDb, folder() + "species.db", folder() + "custom trees/");
  profiles = std::make_unique<TtreeProfiles>(*treesDb);
}

// the centres of the first world's compartments: a band across the view between 500 m and
// 1,300 m
std::vector<xyrec> bandCentres() {
  std::vector<xyrec> c;
  for (double d : {500.0, 800.0})
    for (double b = viewBearing - 24; b <= viewBearing + 24; b += 8)
      c.push_back(xyrec{obx + d * std::sin(b * M_PI / 180), oby + d * std::cos(b * M_PI / 180)});
  return c;
}

// The feature layers stand on the renderer's terrain disk and project through its camera,
// bound as the map page binds them when it takes a project.
void bindFeatures(Tsilvanta& project, Tlandscape& land) {
  Tlandscape* l = &land;
  project.onNeedZ = [l](TObject* s) { l->doNeedDiskZ(s); };
  project.features->setNeedZ(project.onNeedZ);
  project.features->setNeedXY([l](TObject* s) { l->doNeedScreenXY(s); });
  project.features->setNeedBearing([l](TObject* s) { l->doNeedBearing(s); });
}

struct World {
  std::unique_ptr<Tsilvanta> project;
  std::unique_ptr<TlandscapeMap2> map;
  std::unique_ptr<Tlandscape> land;
  Twoodland* woods = nullptr;

  // 60 m squares of Sitka spruce planted in 2000, seen in 2030, at the centres; each world
  // has its own project and cache
  explicit World(const std::vector<xyrec>& centres, const std::string& cache = "cache/") {
    makeSpecies();
    project = std::make_unique<Tsilvanta>("");
    if (!project->ChangeFile("events")) std::abort();
    project->baseMap->makeDefaultBasemap(project->db.get());
    woods = project->woodland.get();
    woods->setOption(woSummer);
    for (const xyrec& c : centres) {
      const double h = 30;
      Txyvalues ring = {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}, {c.x - h, c.y - h}};
      int i = woods->add("c" + std::to_string(woods->getCount()), TpolyXyValues{ring});
      woods->getComp(i)->setEventDef("2000=SS,16,100");
      woods->getComp(i)->updateGob();
    }
    woods->setYear(2030);
    Tgaz2& v = *project->viewPoints;
    v.setobx(obx);
    v.setoby(oby);
    v.setalt(2);
    v.setfov(60);
    v.setbearing(viewBearing);
    v.settilt(0);
    map = std::make_unique<TlandscapeMap2>(folder() + cache);
    map->setId(project->uid);
    land = std::make_unique<Tlandscape>();
    land->setProject(project.get());
    land->landscapeMap = map.get();
    land->depth = map->depth.get();
    land->onRedraw = [this](TObject* s) { map->doRedraw(s); };
    bindFeatures(*project, *land);
    land->page = 2;
    land->fenabled = true;
    land->setSize(1500, 500);
    // the level images are drawn once, as they are after the first render of a viewpoint
    land->redraw();
  }
  void hideCompartments(bool hide) {
    for (int i = 0; i < woods->getCount(); ++i) woods->getComp(i)->gob->state = hide ? 128 : 0;
  }
};

std::unique_ptr<World> theWorld;
World& world() {
  if (!theWorld) theWorld = std::make_unique<World>(bandCentres());
  return *theWorld;
}

void BM_PanoramaRender(benchmark::State& state) {
  World& w = world();
  w.hideCompartments(false);
  for (auto _ : state) w.land->redraw();
  state.counters["trees"] = w.land->treesDrawn;
}
BENCHMARK(BM_PanoramaRender)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_DiskBuild(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) w.land->initDisk(obx, oby);
  state.counters["points"] = static_cast<double>(w.land->zBuf.size());
}
BENCHMARK(BM_DiskBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// the ground alone: the disk built and the wedge played back with nothing on it
void BM_TerrainSampling(benchmark::State& state) {
  World& w = world();
  w.hideCompartments(true);
  for (auto _ : state) {
    w.land->initDisk(obx, oby);
    w.land->redraw();
  }
  w.hideCompartments(false);
  state.counters["trees"] = w.land->treesDrawn;
}
BENCHMARK(BM_TerrainSampling)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// ---- many small compartments

// `count` centres of 60 m squares scattered through the view between 400 m and 6 km (or as
// given), 70 m apart at least (or as given), the same for every run: the mix of distances is
// the same whatever the count, so that the render's cost per compartment shows
std::vector<xyrec> scatteredCentres(int count, double nearest = 400, double farthest = 6000, double apart = 70) {
  std::mt19937 gen(83);
  std::uniform_real_distribution<double> bearing(-25, 25), area(nearest * nearest, farthest * farthest);
  std::vector<xyrec> c;
  while (static_cast<int>(c.size()) < count) {
    // even over the ground of the wedge: the distance's square is uniform
    const double d = std::sqrt(area(gen)), b = (viewBearing + bearing(gen)) * M_PI / 180;
    const xyrec p{obx + d * std::sin(b), oby + d * std::cos(b)};
    bool clear = true;
    for (const xyrec& q : c) clear = clear && (std::fabs(p.x - q.x) >= apart || std::fabs(p.y - q.y) >= apart);
    if (clear) c.push_back(p);
  }
  return c;
}

// 1,000 centres 65 m apart in a block of 40 across by 25 deep, its middle 10 km away
std::vector<xyrec> blockCentres() {
  const double b = viewBearing * M_PI / 180, s = std::sin(b), co = std::cos(b);
  std::vector<xyrec> c;
  for (int j = 0; j < 25; ++j)
    for (int i = 0; i < 40; ++i) {
      const double across = (i - 19.5) * 65, along = 10000 + (j - 12) * 65;
      c.push_back(xyrec{obx + along * s + across * co, oby + along * co - across * s});
    }
  return c;
}

// key: n > 0 scatters n from 400 m to 6 km, 0 is the block at 10 km, and the near worlds below
constexpr int nearBand = -1, spreadFrom300m = -2;
std::map<int, std::unique_ptr<World>> compartmentWorlds;
World& compartmentWorld(int key) {
  auto& w = compartmentWorlds[key];
  if (!w)
    w = std::make_unique<World>(key > 0                 ? scatteredCentres(key)
                                : key == nearBand       ? scatteredCentres(48, 300, 600, 30)
                                : key == spreadFrom300m ? scatteredCentres(1000, 300, 6000)
                                                        : blockCentres(),
                                "cache " + std::to_string(key) + "/");
  return *w;
}

// FNV-1a of the render's pixels, folded to 32 bits so that a counter shows it whole: two
// builds that render alike show the same number
double imageChecksum(const Tbm24& img) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < img.height(); ++y) {
    const uint8_t* p = img.rowPt(y);
    for (int i = 0; i < img.width() * 3; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return static_cast<double>(static_cast<uint32_t>(h ^ (h >> 32)));
}

// The renders timed, with the trees drawn, the cost of each over the bare render of the same
// view (the compartments hidden), and the cost of each compartment. masksFromRuns 0 paints
// each compartment's tree mask, as the renderer did before it read them from runs; both
// render the same pixels. "process CPU ms" is the CPU time of every thread of the process
// over a render (the painter's pool included); the CPU column counts the calling thread alone.
void timeCompartments(benchmark::State& state, World& w, bool masksFromRuns) {
  w.land->maskFromRuns = masksFromRuns;
  // the bare render: the least wall time of five, and their mean CPU time
  w.hideCompartments(true);
  w.land->redraw();
  constexpr int bareRuns = 5;
  double bare = 1e9;
  const double bareCpu0 = processCpu();
  for (int k = 0; k < bareRuns; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    w.land->redraw();
    bare = std::min(bare, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double bareCpu = (processCpu() - bareCpu0) / bareRuns;
  w.hideCompartments(false);
  w.land->redraw();
  double total = 0;
  const double cpu0 = processCpu();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.land->redraw();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double renders = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  const double each = total / renders, cpu = (processCpu() - cpu0) / renders;
  w.land->maskFromRuns = true;
  const int count = w.woods->getCount();
  state.counters["compartments"] = count;
  state.counters["trees"] = w.land->treesDrawn;
  state.counters["bare ms"] = bare * 1e3;
  state.counters["process CPU ms"] = cpu * 1e3;
  state.counters["ms per compartment"] = (each - bare) * 1e3 / count;
  state.counters["CPU ms per compartment"] = (cpu - bareCpu) * 1e3 / count;
  state.counters["CPU us per tree"] = w.land->treesDrawn > 0 ? (cpu - bareCpu) * 1e6 / w.land->treesDrawn : 0;
  state.counters["checksum"] = imageChecksum(*w.land->bm);
  // SILVANTA_BENCH_RENDERS takes the last render, to compare the pixels of two builds
  if (const char* out = std::getenv("SILVANTA_BENCH_RENDERS")) {
    const Tbm24& img = *w.land->bm;
    std::string bytes;
    for (int y = 0; y < img.height(); ++y) bytes.append(reinterpret_cast<const char*>(img.rowPt(y)), img.width() * 3);
    writeFileAtomic(std::string(out) + "/compartments-" + std::to_string(w.woods->getCount()) +
                        (masksFromRuns ? "" : "-painted") + ".bgr",
                    bytes);
  }
}

// 12 compartments times the first argument, scattered from 400 m to 6 km; the second argument
// 1 reads the tree masks from runs, 0 paints them
void BM_PanoramaSmallCompartments(benchmark::State& state) {
  timeCompartments(state, compartmentWorld(12 * static_cast<int>(state.range(0))), state.range(1) != 0);
}
BENCHMARK(BM_PanoramaSmallCompartments)
    ->ArgsProduct({{1, 5, 20, 80}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// 1,000 compartments at 10 km, the masks painted (0) or read from runs (1)
void BM_PanoramaThousandCompartmentsAt10km(benchmark::State& state) {
  timeCompartments(state, compartmentWorld(0), state.range(0) != 0);
}
BENCHMARK(BM_PanoramaThousandCompartmentsAt10km)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The compartments near the observer, where a tree stands large: 48 scattered from 300 m to
// 600 m (goal under 1 ms each; so many fit in the view there only 30 m apart, overlapping), and 1,000 scattered from 300 m to 6 km (goal under 0.5 s for
// the render), the masks read from runs.
void BM_PanoramaNearCompartments(benchmark::State& state) { timeCompartments(state, compartmentWorld(nearBand), true); }
BENCHMARK(BM_PanoramaNearCompartments)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_PanoramaThousandFrom300m(benchmark::State& state) {
  timeCompartments(state, compartmentWorld(spreadFrom300m), true);
}
BENCHMARK(BM_PanoramaThousandFrom300m)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the sample project from its own viewpoint

// the sample project as make_sample_project writes it over the sample terrain and water; null
// when a maker is missing or failed
struct SampleWorld {
  std::unique_ptr<Tsilvanta> project;
  std::unique_ptr<TlandscapeMap2> map;
  std::unique_ptr<Tlandscape> land;
};
std::unique_ptr<SampleWorld> theSample;
SampleWorld* sampleWorld() {
  static bool tried = false;
  if (tried) return theSample.get();
  tried = true;
  world();   // the species, the tree manager and the profiles
  const std::string bin = programFolder(), terrain = sampleFile("GBterrain.terDb");
  const std::string water = folder() + "GBwater.db", file = folder() + "sample.silvantadb";
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  if (std::system((q(bin + "make_sample_water") + " " + q(water) + " " + q(terrain) + " >/dev/null 2>&1").c_str()) != 0 ||
      std::system((q(bin + "make_sample_project") + " " + q(file) + " " + q(folder() + "species.db") + " " + q(terrain) +
                   " " + q(water) + " >/dev/null 2>&1")
                      .c_str()) != 0)
    return nullptr;
  getCommonData().setFile(1, water);
  auto s = std::make_unique<SampleWorld>();
  s->project = std::make_unique<Tsilvanta>(file);
  if (s->project->failed() || !s->project->viewPoints->find(Tgaz2::currentName)) return nullptr;
  // the trees in summer (the project opens with its compartments in species colours)
  s->project->woodland->setOption(woSummer);
  s->map = std::make_unique<TlandscapeMap2>(folder() + "sample cache/");
  s->map->setId(s->project->uid);
  s->land = std::make_unique<Tlandscape>();
  s->land->setProject(s->project.get());
  s->land->landscapeMap = s->map.get();
  s->land->depth = s->map->depth.get();
  s->land->onRedraw = [m = s->map.get()](TObject* sender) { m->doRedraw(sender); };
  bindFeatures(*s->project, *s->land);
  s->land->page = 2;
  s->land->fenabled = true;
  s->land->setSize(1500, 500);
  theSample = std::move(s);
  return theSample.get();
}

// the base map's range in metres as the argument; the first render at a range redraws the
// level images and is not timed
void BM_SampleProjectPanorama(benchmark::State& state) {
  SampleWorld* s = sampleWorld();
  if (!s) {
    state.SkipWithError("the sample project could not be made (build make_sample_water and make_sample_project)");
    return;
  }
  TbaseMap4* layers = s->project->baseMap.get();
  if (layers) layers->range = static_cast<double>(state.range(0));
  s->land->redraw();
  const int levelDraws = s->map->drawCount[0] + s->map->drawCount[1] + s->map->drawCount[2];
  for (auto _ : state) s->land->redraw();
  // the level images stay as they were: the renders timed are of the view alone
  state.counters["level draws"] = s->map->drawCount[0] + s->map->drawCount[1] + s->map->drawCount[2] - levelDraws;
  // SILVANTA_BENCH_RENDERS names a folder that takes each range's last render, to compare
  // the pixels of two builds
  if (const char* out = std::getenv("SILVANTA_BENCH_RENDERS")) {
    const Tbm24& img = *s->land->bm;
    std::string bytes;
    for (int y = 0; y < img.height(); ++y) bytes.append(reinterpret_cast<const char*>(img.rowPt(y)), img.width() * 3);
    writeFileAtomic(std::string(out) + "/panorama-" + std::to_string(state.range(0)) + ".bgr", bytes);
  }
  state.counters["trees"] = s->land->treesDrawn;
  state.counters["us per tree"] = benchmark::Counter(s->land->treesDrawn * state.iterations() / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleProjectPanorama)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The Map tab's redraw of the sample project at 1920 × 1080, as the map page draws it: the
// base map and feature layers, the compartments over them and the copyright notice, at the
// place and scale the project opens with.
void BM_SampleProjectMapRedraw(benchmark::State& state) {
  SampleWorld* s = sampleWorld();
  if (!s) {
    state.SkipWithError("the sample project could not be made (build make_sample_water and make_sample_project)");
    return;
  }
  Tsilvanta& p = *s->project;
  Tbm24 bm;
  bm.setsize(1920, 1080);
  Tview view;
  view.fbm24 = &bm;
  view.canvas = &bm.cv();
  view.box = TRect{0, 0, 1920, 1080};
  view.centrex = p.gaz->x();
  view.centrey = p.gaz->y();
  view.setscale(p.gaz->scale() > 0 ? p.gaz->scale() : 10000);
  auto draw = [&] {
    p.doDraw(view);
    p.doDrawLive(view);
    p.DrawCopyright(bm, view.ppmm(), view.scale());
  };
  draw();   // the first draw reads the layers' data; the redraws timed are of the view alone
  for (auto _ : state) draw();
  state.counters["scale"] = view.scale();
  // SILVANTA_BENCH_RENDERS names a folder that takes the last redraw, as for the Panorama
  if (const char* out = std::getenv("SILVANTA_BENCH_RENDERS")) {
    std::string bytes;
    for (int y = 0; y < bm.height(); ++y) bytes.append(reinterpret_cast<const char*>(bm.rowPt(y)), bm.width() * 3);
    writeFileAtomic(std::string(out) + "/map.bgr", bytes);
  }
}
BENCHMARK(BM_SampleProjectMapRedraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- standing features in the same view, each alone, the compartments hidden

xyrec inView(double distance, double offsetDegrees) {
  const double b = (viewBearing + offsetDegrees) * M_PI / 180;
  return xyrec{obx + distance * std::sin(b), oby + distance * std::cos(b)};
}

// the layers once: a fence zig-zagging across the view from 200 m to 5 km, a line of 40
// pylons 300 m apart running away through the view from 400 m, a field of 1000 m by 500 m
// from 600 m
void addFeatures(World& w) {
  TfeatureLayers& f = *w.project->features;
  if (f.IndexOfType(featureDeerFence) >= 0) return;
  auto add = [&](int type) -> TfeatureLayer& {
    TfeatureLayer& l = *f.getitem(f.add());
    l.setType(type);
    l.setG(std::make_unique<TgobArray>());
    l.visible = false;
    return l;
  };
  Txyvalues fence;
  double length = 0, d = 200;
  for (int k = 0; length < 50000; ++k) {
    d = d >= 5000 ? 200 : d + 25;
    const xyrec p = inView(d, k % 2 ? 25 : -25);
    if (!fence.empty()) length += std::hypot(p.x - fence.back().x, p.y - fence.back().y);
    fence.push_back(p);
  }
  add(featureDeerFence).g()->add(obLine, fence);
  const double b = viewBearing * M_PI / 180, s = std::sin(b), c = std::cos(b);
  auto at = [&](double across, double along) { return xyrec{obx + along * s + across * c, oby + along * c - across * s}; };
  Txyvalues line;
  for (int k = 0; k < 40; ++k) line.push_back(at(-300 + 15 * k, 400 + 300 * k));
  add(featurePowerLine).g()->add(obLine, line);
  add(featureSolarFarm).g()->add(obPolygon, Txyvalues{at(-500, 600), at(500, 600), at(500, 1100), at(-500, 1100), at(-500, 600)});
}

void renderWith(benchmark::State& state, int type) {
  World& w = world();
  addFeatures(w);
  w.hideCompartments(true);
  TfeatureLayers& f = *w.project->features;
  for (int i = 0; i < f.getCount(); ++i) f.getitem(i)->visible = false;
  w.land->redraw();
  const Tbm24& img = *w.land->bm;
  std::vector<uint8_t> bare;
  for (int y = 0; y < img.height(); ++y) bare.insert(bare.end(), img.rowPt(y), img.rowPt(y) + img.width() * 3);
  for (int i = 0; i < f.getCount(); ++i) f.getitem(i)->visible = f.getitem(i)->featureType() == type;
  // the first render lays out what the layers lay out once
  w.land->redraw();
  // the pixels the feature changed, to show that it stands in the view
  int changed = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width() * 3; x += 3) {
      const uint8_t* p = img.rowPt(y) + x;
      const uint8_t* q = bare.data() + (static_cast<size_t>(y) * img.width() * 3 + x);
      changed += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    }
  state.counters["changed pixels"] = changed;
  for (auto _ : state) w.land->redraw();
  for (int i = 0; i < f.getCount(); ++i) f.getitem(i)->visible = false;
  w.hideCompartments(false);
}
void BM_BareRender(benchmark::State& state) { renderWith(state, 0); }
void BM_RenderDeerFence50km(benchmark::State& state) { renderWith(state, featureDeerFence); }
void BM_RenderPowerLine40Pylons(benchmark::State& state) { renderWith(state, featurePowerLine); }
void BM_RenderSolarFarm50ha(benchmark::State& state) { renderWith(state, featureSolarFarm); }
BENCHMARK(BM_BareRender)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RenderDeerFence50km)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RenderPowerLine40Pylons)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RenderSolarFarm50ha)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  forceDirectories(folder());
  ::setenv("XDG_DATA_HOME", (folder() + "data").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (folder() + "documents").c_str(), 1);
  os = std::make_unique<Tos>();
  forceDirectories(folder() + "config");
  os->setTempDir(folder() + "temp/");
  os->setconfig(folder() + "config/");
  r_settings::settings().db->setfile(os->fconfig + "program.db");
  r_settings::settings().init(*r_settings::settings().db);
  const std::string terrain = sampleFile("GBterrain.terDb");
  if (terrain.empty()) {
    std::fprintf(stderr, "bench_landscape: run make_sample_terrain first (build/sample/GBterrain.terDb)\n");
    return 1;
  }
  getCommonData().setFile(6, terrain);
  GBter = std::make_unique<TterLite2>(terrain);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  theSample.reset();
  compartmentWorlds.clear();
  theWorld.reset();
  profiles.reset();
  treeMan.reset();
  treesDb.reset();
  GBter.reset();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
