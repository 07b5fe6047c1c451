// Speed of the micro-style engine into a 1920 × 1080 view: 100,000 segments as line objects
// (dash-dot base over a back line, left and right strands, a shaded band, opacity 60) beside
// the platform canvas's plain polylines and beside the painter laying the same strokes
// plainly, the lines with their strokes laid on the calling thread (1) and with every stroke
// left to the painter and its thread pool (0), as they were drawn before; 10,000 polygons
// (two hatches with a graded edge, and a symbol pattern) beside plain polygons; and saving
// and loading a library of 5,000 styles.
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "microstyle/r_style2_line.h"
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_distband.h"
#include "raster/r_strokeband.h"
#include "raster/r_thickline.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle_data.h"
#include "topology/r_Geom_buffer.h"
#include "vector/r_Dra.h"
#include "services_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
  const int64_t limit = smallFillPixels();
  if (state.range(0) == 0) setSmallFillPixels(0);
  for (auto _ : state)
    for (const auto& l : ls) cv.polyline(l.data(), static_cast<int>(l.size()));
  setSmallFillPixels(limit);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
}
BENCHMARK(BM_PlainPolylines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1: the strokes laid on the calling thread, the wide solid ones of the translucent strands'
// masks outlined and scanned without the painter, the shaded band worked out from each
// pixel's distance to the line; 4: as 1 with the band stroked width by width, as before (its
// greys a step apart at a few pixels); 2: as 4 with every stroke through the painter, as
// before that; 0: every stroke left to the painter and its thread pool, the band stroked; 3:
// as 1 with the one-pixel strokes laid by the painter on a scratch picture and copied, as
// before they were stepped straight into the picture and the mask (the same pixels)
void BM_MicroStyleLines(benchmark::State& state) {
  Scene s;
  TmicroStyle ms("");
  // dash-dot base over a back line, left and right strands, a shaded band, opacity 60
  const Tpoints codes{{10000, 23}, {10001, 60}, {10011, 1}, {10006, 60}, {10008, 0xC0C0C0}, {10010, 60},
                      {13000, 20}, {12000, 20},  {15901, 21}, {15902, 150}, {15907, 0x008000}};
  auto gobs = objects(obLine, lines(), codes);
  const int64_t limit = smallFillPixels();
  if (state.range(0) == 0) setSmallFillPixels(0);
  setThickStrokesHere(state.range(0) != 2);
  setThinPolylinesHere(state.range(0) != 3);
  setBandByDistance(state.range(0) == 1 || state.range(0) == 3);
  for (auto _ : state)
    for (auto& g : gobs) ms.Draw(s.view, *g);
  setBandByDistance(true);
  setThinPolylinesHere(true);
  setThickStrokesHere(true);
  setSmallFillPixels(limit);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
}
BENCHMARK(BM_MicroStyleLines)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The like part of the styled lines: the painter stroking, straight into the picture and
// opaque, every stroke the style above lays for each line, with the style's own pens along
// the same offset lines (worked out before the timing): the back line, the dash-dot base,
// the left and right strands, the shaded band's twelve widths and the line that cuts it back.
// What it leaves out is the styled drawing's own work: the offset lines, the mask and the
// blend at opacity 60.
void BM_PlainLineStrokes(benchmark::State& state) {
  Scene s;
  TmicroStyle ms("");
  const Tpoints codes{{10000, 23}, {10001, 60}, {10011, 1}, {10006, 60}, {10008, 0xC0C0C0}, {10010, 60},
                      {13000, 20}, {12000, 20},  {15901, 21}, {15902, 150}, {15907, 0x008000}};
  auto gobs = objects(obLine, lines(), codes);
  // the style as the engine loads it, and its drawer's measures in this view
  ms.Draw(s.view, *gobs[0]);
  const r_fancyStyle::TFancyLineData& style = *ms.fsd->lineD;
  r_style2::TlineDraw& ld = *ms.lineDraw;
  ld.fview = &s.view;
  struct Stroke {
    TPen pen;
    Tpoints points;
  };
  auto toPixels = [&](const Txyvalues& xy) {
    Tpoints out;
    for (const xyrec& p : xy) {
      int32_t xi = 0, yi = 0;
      s.view.screenXY(p.x, p.y, xi, yi);
      if (out.empty() || !(out.back() == TPoint{xi, yi})) out.push_back(TPoint{xi, yi});
    }
    return out;
  };
  TbufferLite buffer;
  auto offsets = [&](const Txyvalues& xy, double d) {
    buffer.executeSimpleRightLine(xy, d);
    TpolyPoints out;
    for (const Txyvalues& line : buffer.results) {
      Tpoints p = toPixels(line);
      if (p.size() >= 2) out.push_back(std::move(p));
    }
    return out;
  };
  const double mm = s.view.ppmm() * s.view.magnify;   // metres a millimetre: a metre a pixel here
  const double halfBase = style.base->width / 2 * mm;
  const int baseWidth = ld.px(style.base->width);
  const int backWidth = std::max(baseWidth + 2, ld.px(style.base->backextrawidth + style.base->width));
  const int band = ld.px(2 * style.righteffect->width);
  std::vector<Stroke> strokes;
  for (const auto& g : gobs) {
    const Tpoints pts = toPixels(g->xy[0]);
    strokes.push_back({ld.solidpenSquare(style.base->backcolour, backWidth), pts});
    TPen base;
    ld.linePen(*style.base, style.base->colour, baseWidth, base);
    strokes.push_back({base, pts});
    for (int n = band; n >= 1; --n) {
      const double u = 1 - std::cos((1 - (n - 1.0) / band) * 3.14159265358979323846 / 2);
      strokes.push_back({ld.solidpenSquare(RGB(0, static_cast<int>(std::lrint(128 * u)), 0), n), pts});
    }
    for (Tpoints& l : offsets(g->xy[0], -(halfBase + style.righteffect->width / 2 * mm)))
      strokes.push_back({ld.solidpenSquare(clBlack, band / 2), std::move(l)});
    for (bool left : {true, false}) {
      const r_fancyStyle::TLineData& strand = left ? *style.left : *style.right;
      TPen pen;
      ld.linePen(strand, strand.colour, ld.px(strand.width), pen);
      for (Tpoints& l : offsets(g->xy[0], (left ? -1 : 1) * halfBase)) strokes.push_back({pen, std::move(l)});
    }
  }
  TCanvas& cv = s.bm.canvas();
  const int64_t limit = smallFillPixels();
  if (state.range(0) == 0) setSmallFillPixels(0);
  for (auto _ : state)
    for (const Stroke& k : strokes) {
      cv.pen = k.pen;
      cv.polyline(k.points.data(), static_cast<int>(k.points.size()));
    }
  setSmallFillPixels(limit);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_PlainLineStrokes)->Arg(1)->Unit(benchmark::kMillisecond);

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
  // painter once per width (1), as before; 2: as 0 with the one-pixel strokes laid by the
  // painter on a scratch picture and copied, as before they were stepped here
  const Tpoints codes{{601, 5}, {602, 60}, {603, 0x60C060}, {610, 100}, {611, 0xC00000}, {614, 1}};
  auto gobs = objects(obPolygon, polygons(), codes);
  setBandsByStrokes(state.range(0) == 1);
  setThinPolylinesHere(state.range(0) != 2);
  for (auto _ : state)
    for (auto& g : gobs) ms.Draw(s.view, *g);
  setThinPolylinesHere(true);
  setBandsByStrokes(false);
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_MicroStylePolygonsHatched)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) { return runWithServices(argc, argv); }
