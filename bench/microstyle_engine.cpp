// Speed of the micro-style engine into a 1920 × 1080 view beside the platform canvas's plain
// polylines and polygons: 100,000 segments as line objects (dash-dot base over a back line,
// left and right strands, a shaded band, opacity 60) and 10,000 polygons (two hatches with a
// graded edge, and a symbol pattern), and saving and loading a library of 5,000 styles.
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_strokeband.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080, LINES = 10000, SEGMENTS = 10, POLYGONS = 10000, STYLES = 5000;

std::vector<Tpoints> lines() {
  std::mt19937 rng(3);
  std::vector<Tpoints> out(LINES);
  for (auto& l : out) {
    int x = static_cast<int>(rng() % W), y = static_cast<int>(rng() % H);
    l.push_back({x, y});
    for (int k = 0; k < SEGMENTS; ++k) {
      x += static_cast<int>(rng() % 41) - 20;
      y += static_cast<int>(rng() % 41) - 20;
      l.push_back({x, y});
    }
  }
  return out;
}

std::vector<Tpoints> polygons() {
  std::mt19937 rng(5);
  std::vector<Tpoints> out(POLYGONS);
  for (auto& p : out) {
    const int x = static_cast<int>(rng() % (W - 40)), y = static_cast<int>(rng() % (H - 40));
    p = {{x, y}, {x + 30 + static_cast<int>(rng() % 10), y + 3}, {x + 34, y + 32}, {x + 2, y + 28}, {x, y}};
  }
  return out;
}

// the same shapes as objects whose world units are the view's pixels, y upward
std::vector<std::unique_ptr<Tgob>> objects(int32_t type, const std::vector<Tpoints>& shapes, const Tpoints& codes) {
  std::vector<std::unique_ptr<Tgob>> out;
  for (const Tpoints& s : shapes) {
    auto g = std::make_unique<Tgob>();
    g->setType(type);
    Txyvalues xy;
    for (const TPoint& p : s) xy.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(H - p.y)});
    g->xy = {xy};
    g->microstyle = codes;
    g->updateBounds();
    out.push_back(std::move(g));
  }
  return out;
}

struct Scene {
  TDIBSection bm{W, H};
  Tview view;
  Scene() {
    view.fbm = &bm;
    view.canvas = &bm.canvas();
    view.box = TRect{0, 0, W, H};
    view.centrex = W / 2.0;
    view.centrey = H / 2.0;
    view.setppmm(4);
    view.setmp(1);
  }
};

void BM_PlainPolylines(benchmark::State& state) {
  Scene s;
  TCanvas& cv = s.bm.canvas();
  const auto ls = lines();
  cv.pen.width = 3;
  for (auto _ : state)
    for (const auto& l : ls) cv.polyline(l.data(), static_cast<int>(l.size()));
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
}
BENCHMARK(BM_PlainPolylines)->Unit(benchmark::kMillisecond);

void BM_MicroStyleLines(benchmark::State& state) {
  Scene s;
  TmicroStyle ms("");
  // dash-dot base over a back line, left and right strands, a shaded band, opacity 60
  const Tpoints codes{{10000, 23}, {10001, 60}, {10011, 1}, {10006, 60}, {10008, 0xC0C0C0}, {10010, 60},
                      {13000, 20}, {12000, 20},  {15901, 21}, {15902, 150}, {15907, 0x008000}};
  auto gobs = objects(obLine, lines(), codes);
  for (auto _ : state)
    for (auto& g : gobs) ms.Draw(s.view, *g);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
}
BENCHMARK(BM_MicroStyleLines)->Unit(benchmark::kMillisecond);

void BM_PlainPolygons(benchmark::State& state) {
  Scene s;
  TCanvas& cv = s.bm.canvas();
  const auto ps = polygons();
  cv.brush.color = RGB(120, 200, 120);
  for (auto _ : state)
    for (const auto& p : ps) cv.polygon(p.data(), static_cast<int>(p.size()));
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_PlainPolygons)->Unit(benchmark::kMillisecond);

void BM_MicroStylePolygonsHatched(benchmark::State& state) {
  Scene s;
  TmicroStyle ms("");
  // two hatches over a graded edge band; the band worked out per pixel (0) or stroked by the
  // painter once per width (1), as before
  const Tpoints codes{{601, 5}, {602, 60}, {603, 0x60C060}, {610, 100}, {611, 0xC00000}, {614, 1}};
  auto gobs = objects(obPolygon, polygons(), codes);
  setBandsByStrokes(state.range(0) == 1);
  for (auto _ : state)
    for (auto& g : gobs) ms.Draw(s.view, *g);
  setBandsByStrokes(false);
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_MicroStylePolygonsHatched)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MicroStylePolygonsSymbols(benchmark::State& state) {
  Scene s;
  TmicroStyle ms("");
  const Tpoints codes{{601, 20}, {602, 60}, {603, 0x60C060}};
  auto gobs = objects(obPolygon, polygons(), codes);
  for (auto _ : state)
    for (auto& g : gobs) ms.Draw(s.view, *g);
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_MicroStylePolygonsSymbols)->Unit(benchmark::kMillisecond);

std::string libraryFile() {
  static const std::string f = [] {
    const std::string name = os->tempfilename("styles");
    TmicroLibrary lib("", nullptr);
    std::mt19937 rng(7);
    for (int i = 0; i < STYLES; ++i) {
      const int32_t type = i % 4 == 0 ? obPolygon : i % 4 == 1 ? obLine : i % 4 == 2 ? obPoint : obText;
      TmicroLibraryItem& it = *lib.getItem(lib.add(type));
      it.name = "style " + std::to_string(i);
      it.UserStyleNum = i / 4;
      for (int k = 0; k < 12; ++k) it.codes.push_back(TPoint{10001 + k, static_cast<int32_t>(rng() % 1000)});
    }
    lib.savetofile(name);
    return name;
  }();
  return f;
}

void BM_LibrarySave(benchmark::State& state) {
  TmicroLibrary lib(libraryFile(), nullptr);
  const std::string target = os->tempfilename("styles");
  for (auto _ : state) lib.savetofile(target);
  state.SetItemsProcessed(state.iterations() * STYLES);
}
BENCHMARK(BM_LibrarySave)->Unit(benchmark::kMillisecond);

void BM_LibraryLoad(benchmark::State& state) {
  const std::string source = libraryFile();
  TmicroLibrary lib("", nullptr);
  for (auto _ : state) lib.loadfromfile(source);
  state.SetItemsProcessed(state.iterations() * STYLES);
}
BENCHMARK(BM_LibraryLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
