// Speed of point symbols and symbol definitions: 100,000 symbols 20 pixels high drawn into a
// 1920 × 1080 canvas beside the platform canvas's plain disc at the same points, and the
// parsing of 10,000 vector symbol definitions; 10,000 polygons drawn by the style manager with
// a hatched, translucent fill and an edge band beside the canvas's plain fill of the same rings.
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_smallfill.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_strokeband.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "styles/r_symbol.h"
#include "vector/r_Dra_symbols.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

namespace {
constexpr int W = 1920, H = 1080, N = 100000, SIZE = 20;

std::vector<TPoint> points() {
  std::mt19937 rng(7);
  std::vector<TPoint> p(N);
  for (TPoint& q : p) q = {static_cast<int>(rng() % W), static_cast<int>(rng() % H)};
  return p;
}

void BM_PlainDiscs(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  auto pts = points();
  cv.brush.color = RGB(60, 150, 60);
  for (auto _ : state)
    for (const TPoint& p : pts) cv.ellipse(p.x - SIZE / 2, p.y - SIZE / 2, p.x + SIZE / 2, p.y + SIZE / 2);
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_PlainDiscs)->Unit(benchmark::kMillisecond);

// as the vector layers draw them: colour for pen and fill, line width size / 20
void BM_PointSymbols(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  auto pts = points();
  TmicroSymbols set(programFolder() + "resources/symbols.ini");
  TsymbolElements* s = set.getSymbol(static_cast<int32_t>(state.range(0)));
  if (!s) {
    state.SkipWithError("symbols.ini not found beside the program");
    return;
  }
  for (auto _ : state)
    for (const TPoint& p : pts) set.DrawSymbol(cv, p.x, p.y, SIZE, 1, RGB(60, 150, 60), RGB(60, 150, 60), 0.0, s);
  state.SetItemsProcessed(state.iterations() * N);
  state.SetLabel(s->name);
}
// solid circle, solid star, deciduous tree group
BENCHMARK(BM_PointSymbols)->Arg(1)->Arg(7)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_ParseSymbolDefinitions(benchmark::State& state) {
  std::mt19937 rng(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) {
    Tsymbol s;
    s.setName("symbol " + std::to_string(i));
    for (const char* kind : {"polygon", "circle", "text", "line"}) {
      Telement& e = *s.element(s.add());
      e.setproperty("type", kind);
      std::string xy;
      for (int k = 0; k < 6; ++k)
        xy += (k ? "," : "") + std::to_string(static_cast<int>(rng() % 200) - 100) + " " +
              std::to_string(static_cast<int>(rng() % 200) - 100);
      e.setproperty("xy", xy);
      e.setproperty("line colour", std::to_string(rng() % 16777216) + ":80");
      e.setproperty("radius", std::to_string(rng() % 100));
      e.setproperty("text", "T");
    }
    texts.push_back(s.definition());
  }
  for (auto _ : state) {
    for (const std::string& t : texts) {
      Tsymbol s;
      s.setDefinition(t);
      benchmark::DoNotOptimize(s.count());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ParseSymbolDefinitions)->Unit(benchmark::kMillisecond);

// 5,000 polygon styles in chains of ten, each based on the one before: the set is loaded,
// every style resolved into a definition, and the set saved
void BM_StyleSetLoadResolveSave(benchmark::State& state) {
  const std::string dir = scratchFolder("styles");
  std::string source = dir + "set.QVstyles", target = dir + "saved.QVstyles";
  {
    std::string text = "[styles]\n";
    for (int i = 0; i < 5000; ++i) {
      std::string id = std::to_string(i);
      text += id + ".type=polygon\n" + id + ".id=" + std::to_string(100000 + i) + "\n" + id + ".name=style " + id + "\n";
      text += id + ".fill.colour=" + std::to_string(i * 97 % 16777216) + "\n" + id + ".line.width=0." + std::to_string(i % 9 + 1) + "\n";
      if (i % 10) text += id + ".based on=" + std::to_string(i - 1) + "\n";
    }
    writeFileAtomic(source, text);
  }
  for (auto _ : state) {
    Tstylesetrec set(source);
    Tstyledef def;
    for (int i = 0; i < set.count(); ++i) set.getStyleDef(def, i, nullptr);
    set.savetofile(target);
  }
  state.SetItemsProcessed(state.iterations() * 5000);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StyleSetLoadResolveSave)->Unit(benchmark::kMillisecond);

std::vector<std::vector<TPoint>> rings() {
  std::mt19937 rng(5);
  std::vector<std::vector<TPoint>> out(10000);
  for (auto& p : out) {
    const int x = static_cast<int>(rng() % (W - 40)), y = static_cast<int>(rng() % (H - 40));
    p = {{x, y}, {x + 30 + static_cast<int>(rng() % 10), y + 3}, {x + 34, y + 32}, {x + 2, y + 28}, {x, y}};
  }
  return out;
}

void BM_PlainPolygonFills(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto rs = rings();
  cv.brush.color = RGB(120, 200, 120);
  for (auto _ : state)
    for (const auto& r : rs) cv.polygon(r.data(), static_cast<int>(r.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rs.size()));
}
BENCHMARK(BM_PlainPolygonFills)->Unit(benchmark::kMillisecond);

void BM_StyledPolygons(benchmark::State& state) {
  TDIBSection bm(W, H);
  const auto rs = rings();
  Tview view;
  view.box = TRect{0, 0, W, H};
  view.centrex = W / 2.0;
  view.centrey = H / 2.0;
  view.setppmm(4);
  view.setmp(1);
  view.canvas = &bm.canvas();
  Tstyledef def;
  def.setProperties("fill.type=cross hatch\nfill.opacity=40\nfill.colour=32768\nfill.hatch.spacing=1.5\n"
                    "fill.edge width=0.8\nfill.edge opacity=60\nfill.edge graded=yes\nfill.edge colour=16711680");
  TstyleMan& sm = theStyleMan();
  sm.setStyleDef(&def);
  // the edge band worked out per pixel (0) or stroked by the painter once per width (1); 2: as
  // 0 with the one-pixel strokes laid by the painter on a scratch picture and copied, as
  // before they were stepped here (the same pixels)
  setBandsByStrokes(state.range(0) == 1);
  setThinPolylinesHere(state.range(0) != 2);
  for (auto _ : state)
    for (const auto& r : rs) {
      TRect b{r[0].x, r[0].y, r[0].x, r[0].y};
      for (const TPoint& q : r)
        b = TRect{std::min(b.left, q.x), std::min(b.top, q.y), std::max(b.right, q.x + 1), std::max(b.bottom, q.y + 1)};
      view.xyBox = b;
      sm.Polygon(view, {r});
    }
  setThinPolylinesHere(true);
  setBandsByStrokes(false);
  sm.setStyleDef(nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rs.size()));
}
BENCHMARK(BM_StyledPolygons)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  theStyleMan();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeStyles();
  Application.finalize();
  return 0;
}
