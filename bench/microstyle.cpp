// Speed of the style drawers into a 1920 × 1080 canvas beside the platform canvas's plain
// polylines and polygons: 100,000 segments of composite lines (dashed base over a back line,
// a right strand, a hedge effect, arrow ends) beside the painter laying the same kinds of
// strokes plainly, 10,000 polygons filled with a cross hatch, a graded edge and symbols, the
// same polygons hatched alone, and the same polygons through the clip mask's fills (a hatch, a
// graded edge and solid circles from the program's symbols). The plain polygons are the
// painter filling each ring in one colour. The fills with a graded edge run twice: the band
// worked out per pixel (0) and stroked by the painter once per width (1), the way it was
// drawn before. The lines run with their strokes laid on the calling thread (1), the same
// with the effect's one-pixel marks each drawn by the painter (2), the same with the wide
// strokes and the heads left to the canvas (3), and with every stroke left to the painter and
// its thread pool (0). Where an argument 4 (lines) or 2 (fills) is given, the run is that of 1
// (lines) or 0 (fills) with the one-pixel strokes laid by the painter on a scratch picture and
// copied, as before they were stepped straight into the picture (the same pixels).
#include "controls/r_base_lender.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_engine.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_smallfill.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_strokeband.h"
#include "raster/r_thickline.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_buffer.h"
#include "services_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int W = 1920, H = 1080, LINES = 10000, SEGMENTS = 10, POLYGONS = 10000;

std::vector<std::vector<TPoint>> lines() {
  std::mt19937 rng(3);
  std::vector<std::vector<TPoint>> out(LINES);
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

std::vector<std::vector<TPoint>> polygons() {
  std::mt19937 rng(5);
  std::vector<std::vector<TPoint>> out(POLYGONS);
  for (auto& p : out) {
    const int x = static_cast<int>(rng() % (W - 40)), y = static_cast<int>(rng() % (H - 40));
    p = {{x, y}, {x + 30 + static_cast<int>(rng() % 10), y + 3}, {x + 34, y + 32}, {x + 2, y + 28}};
  }
  return out;
}

void BM_PlainPolylines(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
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

// dashed base over a back line, a right strand with a hedge effect, arrow ends
void compositeStyle(TlineDraw& line) {
  line.base->width = 3;
  line.base->dash = 10;
  line.base->gap = 5;
  line.base->settype(21);
  line.base->backcolour = RGB(200, 200, 200);
  line.base->backwidth = 7;
  line.right->settype(20);
  line.right->colour = RGB(0, 120, 0);
  line.righteffect->effectType = 7;
  line.righteffect->width = 1;
  line.righteffect->spacing = 2;
  line.start->endType = line.finish->endType = 3;
  line.start->size = line.finish->size = 12;
}

// 0: every stroke left to the painter and its pool; 1: as drawn now; 2: as 1 but the
// effect's one-pixel marks each drawn by the painter, as before they were written here;
// 3: as 1 but the wide strokes (back line, dashes of the base, casings of the ends) stroked by
// the painter and the heads of the ends filled by the canvas, as before they were laid here
void BM_CompositeLines(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto ls = lines();
  TlineDraw line;
  compositeStyle(line);
  const int64_t limit = smallFillPixels();
  if (state.range(0) == 0) setSmallFillPixels(0);
  setEffectMarksHere(state.range(0) != 2);
  setCanvasStrokesHere(state.range(0) != 3);
  setThinPolylinesHere(state.range(0) != 4);
  for (auto _ : state)
    for (const auto& l : ls) line.Draw(cv, l, false);
  setThinPolylinesHere(true);
  setEffectMarksHere(true);
  setCanvasStrokesHere(true);
  setSmallFillPixels(limit);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
}
BENCHMARK(BM_CompositeLines)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The like part of the composite lines: the painter laying plainly, opaque, the kinds and
// numbers of strokes the style lays for each line, with its widths: the back line, the base
// dashed by the painter's own pattern in one stroke, the right strand along the same offset
// line (worked out before the timing), three one-pixel marks at each step of the effect's
// spacing along it, and at each end a filled arrow head outlined by the casing and edged by
// two short strand strokes. It leaves out the style's own work: the offset line, the walk of
// the dashes and marks, the ends' frames.
void BM_PlainCompositeStrokes(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto ls = lines();
  TlineDraw line;
  compositeStyle(line);
  TstyleMan& sm = theStyleMan();
  const double markLength = sm.PixelWidthD(line.righteffect->width, 3), spacing = sm.PixelWidthD(line.righteffect->spacing, 4);
  const int head = static_cast<int>(std::lrint(line.start->size / 2));
  struct Stroke {
    TPen pen;
    std::vector<TPoint> points;
    bool fill = false;
  };
  auto pen = [](TColor c, int width, bool flat) {
    TPen p;
    p.color = c;
    p.width = width;
    if (flat) p.endCap = TPenEnd::flat;
    return p;
  };
  std::vector<Stroke> strokes;
  // the offset lines are built through these services, as the composite line makes them
  if (!util) util = std::make_unique<Tutil>();
  if (!trig) trig = std::make_unique<Ttrig>();
  TbufferLite buffer;
  for (const auto& l : ls) {
    strokes.push_back({pen(line.base->backcolour, line.base->backwidth, false), l});
    TPen dashed = pen(line.base->colour, line.base->width, true);
    dashed.dashes = {static_cast<int>(std::lrint(line.base->dash)), static_cast<int>(std::lrint(line.base->gap))};
    strokes.push_back({dashed, l});
    buffer.execute(Tpoints(l.begin(), l.end()), -line.base->backwidth / 2.0, false);
    for (const Tpoints& side : buffer.resultsi) {
      strokes.push_back({pen(line.right->colour, line.right->width, false), side});
      double carry = 0;
      for (size_t k = 1; k < side.size(); ++k) {
        const double dx = side[k].x - side[k - 1].x, dy = side[k].y - side[k - 1].y, d = std::hypot(dx, dy);
        if (d <= 0) continue;
        for (; carry < d; carry += spacing) {
          const double x = side[k - 1].x + dx * carry / d, y = side[k - 1].y + dy * carry / d;
          for (double a : {-0.35, 0.0, 0.35}) {
            const TPoint from{static_cast<int>(std::lrint(x)), static_cast<int>(std::lrint(y))};
            const TPoint to{static_cast<int>(std::lrint(x - dy / d * markLength + dx / d * a * markLength)),
                            static_cast<int>(std::lrint(y + dx / d * markLength + dy / d * a * markLength))};
            strokes.push_back({pen(line.right->colour, 1, false), {from, to}});
          }
        }
        carry -= d;
      }
    }
    for (int end = 0; end < 2; ++end) {
      const TPoint a = end == 0 ? l[0] : l.back(), b = end == 0 ? l[1] : l[l.size() - 2];
      const double dx = b.x - a.x, dy = b.y - a.y, d = std::max(1.0, std::hypot(dx, dy));
      auto at = [&](double u, double v) {
        return TPoint{static_cast<int>(std::lrint(a.x + u * dy / d + v * dx / d)),
                      static_cast<int>(std::lrint(a.y - u * dx / d + v * dy / d))};
      };
      const std::vector<TPoint> tri{at(0, 0), at(-head, head), at(head, head), at(0, 0)};
      TPen none;
      none.style = TPenStyle::psClear;
      strokes.push_back({none, tri, true});
      strokes.push_back({pen(line.base->backcolour, line.base->backwidth - line.base->width, false), tri});
      strokes.push_back({none, tri, true});
      strokes.push_back({pen(line.right->colour, line.right->width, false), {at(0, 0), at(-head, head), at(-1, head)}});
      strokes.push_back({pen(line.right->colour, line.right->width, false), {at(0, 0), at(head, head), at(1, head)}});
    }
  }
  const int64_t limit = smallFillPixels();
  if (state.range(0) == 0) setSmallFillPixels(0);
  for (auto _ : state)
    for (const Stroke& k : strokes) {
      cv.pen = k.pen;
      if (k.fill) {
        cv.brush.color = line.base->colour;
        cv.polygon(k.points.data(), static_cast<int>(k.points.size()));
      } else {
        cv.polyline(k.points.data(), static_cast<int>(k.points.size()));
      }
    }
  setSmallFillPixels(limit);
  state.SetItemsProcessed(state.iterations() * LINES * SEGMENTS);
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_PlainCompositeStrokes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The line effect of one 140-pixel line whose mark spacing is nothing (0), negative (1) or random
// at 250 % (2): each must still move along and end at once.
void BM_LineEffectOddSpacing(benchmark::State& state) {
  static const std::pair<double, int> cases[] = {{0.0, 0}, {-3.0, 0}, {2.0, 250}};
  TDIBSection bm(160, 80);
  TlineDraw line;
  r_style::TeffectData e;
  e.effectType = 24;   // lines
  e.width = 2;
  e.spacing = cases[state.range(0)].first;
  e.randomspacing = cases[state.range(0)].second;
  for (auto _ : state) line.Lineeffect(bm.canvas(), {{10, 40}, {150, 40}}, e, 1, RGB(255, 0, 0), false, false);
  theStyleMan().roadstatus = 0;
}
BENCHMARK(BM_LineEffectOddSpacing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The clip mask of a sliver reaching some 10^11 pixels out of a 100 x 80 view: its rows are
// limited to the view before they are walked.
void BM_PolyClipFarSliver(benchmark::State& state) {
  Tview view;
  view.box = TRect{0, 0, 100, 80};
  view.centrex = 50;
  view.centrey = 40;
  view.setmp(1);
  TpolyClip pc;
  const TpolyXyValues xy{{{10, 70}, {90, 70}, {5e10, -1e11}, {10, 70}}};
  for (auto _ : state) benchmark::DoNotOptimize(pc.Polygon(view, xy, 10, -1e11, 5e10, 70));
}
BENCHMARK(BM_PolyClipFarSliver)->Unit(benchmark::kMillisecond);

void BM_PlainPolygons(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto ps = polygons();
  for (auto _ : state)
    for (const auto& p : ps) cv.polygon(p.data(), static_cast<int>(p.size()));
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_PlainPolygons)->Unit(benchmark::kMillisecond);

void BM_FillDrawerPolygons(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto ps = polygons();
  TfillDraw hatch;
  hatch.filltype = 7;
  hatch.hatch1->spacing = 6;
  hatch.edgewidth = 3;
  hatch.edgegraded = true;
  hatch.edgeopacity = 60;
  TfillDraw symbols;
  symbols.filltype = 9;
  symbols.opacity = 0;
  symbols.symbol1->symbolType = "solid circle";
  symbols.symbol1->spacing = 12;
  symbols.symbol1->size = 6;
  Ttrans tr;
  setBandsByStrokes(state.range(0) == 1);
  setThinPolylinesHere(state.range(0) != 2);
  for (auto _ : state)
    for (int k = 0; k < POLYGONS; ++k) {
      const auto& p = ps[k];
      const TRect box{p[0].x, p[0].y, p[0].x + 40, p[0].y + 34};
      const int n = static_cast<int>(p.size());
      tr.saveclip(cv);
      cv.selectClipPolygon(p.data(), &n, 1, 1);
      hatch.Draw(cv, box);
      symbols.Draw(cv, box);
      tr.unclip();
      hatch.DrawPerimeter(cv, p, box);
    }
  setThinPolylinesHere(true);
  setBandsByStrokes(false);
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_FillDrawerPolygons)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Hatches alone: an upright cross hatch (7) or a slanted one (4) of one-pixel lines in each
// polygon's clip, cut to the clip here (1) or drawn and clipped line by line by the painter
// (0), beside the plain fills above. The same pixels either way (tests/microstyle/fill_test.cpp).
void BM_HatchDrawerPolygons(benchmark::State& state) {
  TDIBSection bm(W, H);
  TCanvas& cv = bm.canvas();
  const auto ps = polygons();
  TfillDraw hatch;
  hatch.filltype = static_cast<int32_t>(state.range(0));
  hatch.opacity = 0;
  hatch.hatch1->spacing = 3;
  hatch.directHatch = state.range(1) == 1;
  Ttrans tr;
  for (auto _ : state)
    for (const auto& p : ps) {
      const int n = static_cast<int>(p.size());
      tr.saveclip(cv);
      cv.selectClipPolygon(p.data(), &n, 1, 1);
      hatch.Draw(cv, TRect{p[0].x, p[0].y, p[0].x + 40, p[0].y + 34});
      tr.unclip();
    }
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_HatchDrawerPolygons)->Args({7, 0})->Args({7, 1})->Args({4, 0})->Args({4, 1})->Unit(benchmark::kMillisecond);

void BM_PolyClipPolygons(benchmark::State& state) {
  TDIBSection bm(W, H);
  const auto ps = polygons();
  Tview view;
  view.box = TRect{0, 0, W, H};
  view.centrex = W / 2.0;
  view.centrey = H / 2.0;
  view.setppmm(4);
  view.setmp(1);
  TpolyClip pc;
  // the symbol fill's default symbol (a solid circle) from the symbols beside the program, so
  // that its stamps lay ink
  TmicroStyle engine("");
  engine.fsymbols = std::make_unique<TmicroSymbols>(programFolder() + "resources/symbols.ini");
  TmicroSymbols& set = *engine.fsymbols;
  pc.ms = &engine;
  r_fancyStyle::TFillData fd;
  if (!set.getSymbol(fd.symbol->symbolType)) {
    state.SkipWithError("symbols.ini not found beside the program");
    return;
  }
  setBandsByStrokes(state.range(0) == 1);
  setThinPolylinesHere(state.range(0) != 2);
  for (auto _ : state)
    for (const auto& p : ps) {
      TpolyXyValues xy(1);
      for (const TPoint& q : p) xy[0].push_back({static_cast<double>(q.x), static_cast<double>(H - q.y)});
      xy[0].push_back(xy[0].front());
      if (!pc.Polygon(view, xy, p[0].x, H - p[0].y - 34, p[0].x + 40, H - p[0].y)) continue;
      pc.FillWithHatch(bm, 7, {.colour = RGB(0, 80, 0), .spacing = 6});
      pc.Fill(bm, RGB(120, 200, 120), 30, 3, RGB(0, 0, 200), 60, true, false);
      pc.FillWithSymbol(bm, fd);
    }
  setThinPolylinesHere(true);
  setBandsByStrokes(false);
  state.SetItemsProcessed(state.iterations() * POLYGONS);
}
BENCHMARK(BM_PolyClipPolygons)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The services the program always has: a style's colour library opens its list in their
// configuration folder.
int main(int argc, char** argv) { return runWithServices(argc, argv); }
