// Speed of the photo-montage: the corrected photograph drawn through the barrel grid
// (400 cells, two affine triangles each, bilinear samples) beside the platform's own smooth
// affine drawing of the same 4000 × 3000 picture (both timed by the wall clock: the platform
// draws on several threads); and the whole montage of a 4000 × 3000
// photograph (terrain mesh, photograph, some 5,000 trees) on the sample terrain.
#include "../tools/sample_species.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "landscape/r_bmBarrel.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_trees.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_plgblt.h"
#include "platform/p_window.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// The eye point in metres and the view direction in degrees clockwise from north. World uses these
// both to lay out the compartments and to set the viewpoint, so changing them moves the trees
// along with the camera.
constexpr double obx = 299000, oby = 699713, viewBearing = 320;
constexpr int W = 4000, H = 3000;

// File names are appended straight to the result and it is asked for afresh at each use, so it
// must end in a separator and give the same path on every call. The program deletes the whole
// folder before a normal exit.
std::string folder() { return scratchFolder("photo"); }

// Tries each folder relative to the working directory and takes the first that holds the file. The
// absolute path stays valid if the working directory changes later; an empty string means it was
// found nowhere.
std::string sampleFile(const std::string& name) {
  for (const char* dir : {"sample/", "build/sample/", "../build/sample/"})
    if (fileExists(std::string(dir) + name)) return std::filesystem::absolute(std::string(dir) + name).string();
  return "";
}

// Paints a repeatable picture, flat in the upper half and finely patterned below. At row 1500,
// column 10 the three bytes are 60 + 1570 % 40 = 70, 140 + 4510 % 30 = 150 and 80 + 50 % 25 = 80.
void drawPhoto(Tbm24& bm) {
  bm.setsize(W, H);
  for (int r = 0; r < H; ++r) {
    uint8_t* p = bm.rowPt(r);
    for (int c = 0; c < W; ++c) {
      p[c * 3] = static_cast<uint8_t>(r < H / 2 ? 230 : 60 + (c * 7 + r) % 40);
      p[c * 3 + 1] = static_cast<uint8_t>(r < H / 2 ? 200 : 140 + (c + r * 3) % 30);
      p[c * 3 + 2] = static_cast<uint8_t>(r < H / 2 ? 150 : 80 + (c * 5) % 25);
    }
  }
}

void BM_BarrelDrawDirect(benchmark::State& state) {
  Tbm24 photo, target;
  drawPhoto(photo);
  target.setsize(W, H);
  TbmBarrel grid;
  grid.load(photo);
  grid.setparams(barrelParams{0.02, 1.05, 0.97, 0.95});
  Tview v;
  pictureView(v, target, W / 2.0, H / 2.0);
  for (auto _ : state) {
    grid.DrawDirect(v, 100);
    // Using a row of the result keeps the compiler from treating the drawing as unused work.
    benchmark::DoNotOptimize(target.rowPt(H / 2));
  }
  state.counters["Mpixels"] = W * H / 1e6;
}
BENCHMARK(BM_BarrelDrawDirect)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// the same picture drawn once as one smooth parallelogram by the platform
void BM_PlatformSmoothAffine(benchmark::State& state) {
  Tbm24 photo, target;
  drawPhoto(photo);
  target.setsize(W, H);
  // Upper left, upper right and lower left corners; the fourth follows as second + third - first,
  // here (3940, 3020). The shape is slightly sheared and overhangs the target.
  const TPoint corners[3] = {{60, -40}, {W + 20, 40}, {-20, H - 60}};
  for (auto _ : state) {
    plgBlt(target.cv(), corners, photo.bitmap(), TRect{0, 0, W, H}, true);
    benchmark::DoNotOptimize(target.rowPt(H / 2));
  }
}
BENCHMARK(BM_PlatformSmoothAffine)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Members are destroyed in reverse order, so the tree montage goes before the montage and the
// project whose parts it was given. The woods pointer is borrowed from the project.
struct World {
  std::unique_ptr<TliteDB> settingsDb;
  std::unique_ptr<Tsilvanta> project;
  std::unique_ptr<Tmontage> mon;
  std::unique_ptr<TtreeMontage> tm;
  Twoodland* woods = nullptr;

  World() {
    std::string error;
    if (!sample_species::write(folder() + "species.db", error)) std::abort();
    settingsDb = std::make_unique<TliteDB>();
    settingsDb->setfile(folder() + "trees.db");
    treeMan = std::make_unique<TtreeMan>(*settingsDb, folder() + "species.db", folder() + "custom trees/");
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
    project = std::make_unique<Tsilvanta>("");
    if (!project->ChangeFile("events")) std::abort();
    woods = project->woodland.get();
    woods->setOption(woSummer);
    // four rows of compartments across the view between 300 m and 900 m
    for (double d : {300.0, 500.0, 700.0, 900.0})
      for (double b = viewBearing - 24; b <= viewBearing + 24; b += 8) {
        // A bearing runs clockwise from north, so the sine gives the easting and the cosine the
        // northing. For 300 m at 320 degrees the centre is about 193 m west and 230 m north of the
        // eye. Seven bearings at four distances make 28 compartments.
        const double x = obx + d * std::sin(b * M_PI / 180), y = oby + d * std::cos(b * M_PI / 180);
        const double h = 22;
        // A square of 44 m a side, closed by repeating its first corner.
        Txyvalues ring = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}, {x - h, y - h}};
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
    Tbm24 photo;
    drawPhoto(photo);
    if (!BMsave(photo, folder() + "photo.bmp")) std::abort();
    mon = std::make_unique<Tmontage>(project->db.get());
    mon->viewPoints = project->viewPoints.get();
    if (!mon->add(folder() + "photo.bmp")) std::abort();
    mon->bb->load(mon->wic.get());
    tm = std::make_unique<TtreeMontage>(woods, project->features.get(), mon.get());
  }
};

// Built by the first run that needs it and kept, because the benchmark library may call the
// function several times while it settles the iteration count. The costly setup then happens once,
// outside the timed loop.
std::unique_ptr<World> theWorld;

void BM_MontageUpdateView(benchmark::State& state) {
  if (!theWorld) theWorld = std::make_unique<World>();
  World& w = *theWorld;
  for (auto _ : state) w.tm->updateView();
  state.counters["trees"] = w.tm->treesDrawn;
}
BENCHMARK(BM_MontageUpdateView)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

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
    std::fprintf(stderr, "bench_photomontage: run make_sample_terrain first (build/sample/GBterrain.terDb)\n");
    return 1;
  }
  getCommonData().setFile(6, terrain);
  GBter = std::make_unique<TterLite2>(terrain);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  // the characters save into the world's settings database: they go first
  profiles.reset();
  theWorld.reset();
  treeMan.reset();
  GBter.reset();
  finalizeServices();
  Application.finalize();
  // Comes after the databases and services are closed, since their files live in this folder.
  std::filesystem::remove_all(folder());
  return 0;
}
