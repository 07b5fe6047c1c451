// The map tools' set operations over 2,000 compartments of 50 to 200 vertices: an erase, a
// paint over (add-overwrite) and a cut, each with a shape of about 250 m placed across
// several compartments, and a 300-pixel brush stroke stamped, traced and painted over; beside
// them GEOS difference, and difference with union, of the same shapes in the same run. The
// counter "ms" is the time of one operation; erase compares with the GEOS difference run,
// add-overwrite with the difference-and-union run. GEOS is a benchmark reference only: this
// program is built when the library is present and the program never links it.
#include "controls/r_base_lender.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/s3_events.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int columns = 50, rows = 40;   // 2,000 compartments
constexpr double X0 = 400000, Y0 = 200000, W = 100, H = 100;

// the points of one shared boundary; both neighbours build the same ones
Txyvalues edge(int i, int j, bool alongX) {
  const int segments = 12 + (i * 7 + j * 13 + (alongX ? 5 : 0)) % 39;
  const bool outside = alongX ? (j == 0 || j == rows) : (i == 0 || i == columns);
  Txyvalues e;
  const double ax = X0 + i * W, ay = Y0 + j * H;
  const double bx = alongX ? ax + W : ax, by = alongX ? ay : ay + H;
  for (int k = 0; k <= segments; ++k) {
    const double f = static_cast<double>(k) / segments;
    const double wiggle = outside ? 0 : 2 * std::sin(f * 3 * std::numbers::pi) * ((i + j) % 2 ? 1 : -1);
    e.push_back(xyrec{ax + f * (bx - ax) + (alongX ? 0 : wiggle), ay + f * (by - ay) + (alongX ? wiggle : 0)});
  }
  return e;
}

TpolyXyValues cell(int i, int j) {
  Txyvalues ring;
  auto append = [&](Txyvalues e, bool reverse) {
    if (reverse) std::reverse(e.begin(), e.end());
    for (const auto& p : e)
      if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  };
  append(edge(i, j, false), false);
  append(edge(i, j + 1, true), false);
  append(edge(i + 1, j, false), true);
  append(edge(i, j, true), true);
  return TpolyXyValues{ring};
}

void fill(TgobArray& g) {
  g.clear();
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int k = g.add(obPolygon, cell(i, j));
      g.getItem(k)->uid = static_cast<uint32_t>(k + 1);
      g.getItem(k)->updateBounds();
    }
}

// an irregular 60-gon of about 250 m across, at the k-th of a few places
TpolyXyValues blob(int k) {
  const double cx = X0 + 700 + (k % 7) * 480.3, cy = Y0 + 600 + (k % 5) * 530.7;
  Txyvalues r;
  for (int a = 0; a < 60; ++a) {
    const double t = -2 * std::numbers::pi * a / 60;   // clockwise
    const double rad = 125 + 18 * std::sin(5 * t + k);
    r.push_back(xyrec{cx + rad * std::cos(t), cy + rad * std::sin(t)});
  }
  r.push_back(r.front());
  return TpolyXyValues{r};
}

Txyvalues cutLine(int k) {
  const double x = X0 + 333.3 + (k % 9) * 400.7, y = Y0 + 250 + (k % 6) * 500.9;
  return Txyvalues{{x, y}, {x + 900, y + 410}, {x + 1800, y + 170}};
}

void services() {
  if (!os) {
    suppressCursors = true;
    lendToServices();
    os = std::make_unique<Tos>();
  }
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class Op>
void runOurs(benchmark::State& state, Op op) {
  services();
  TgobArray g;
  TpolyAdd2 pa;
  pa.implementDelete = false;
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(g);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    op(pa, g, n);
    total += ms(std::chrono::steady_clock::now() - t0);
    ++n;
  }
  state.counters["ms"] = n ? total / n : 0;
}

// GEOS: the shape taken out of (difference) or merged with (union) every compartment whose
// box meets it, as the operations above do
void runGeos(benchmark::State& state, bool withUnion) {
  services();
  GEOSContextHandle_t h = GEOS_init_r();
  auto toGeos = [&](const TpolyXyValues& p) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p[0].size()), 2);
    for (size_t i = 0; i < p[0].size(); ++i) GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p[0][i].x, p[0][i].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
  };
  std::vector<GEOSGeometry*> cells;
  std::vector<TpolyXyValues> raw;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      raw.push_back(cell(i, j));
      cells.push_back(toGeos(raw.back()));
    }
  TlineMan& lm = theLineMan();
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    const TpolyXyValues shape = blob(n);
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry* s = toGeos(shape);
    double sx1, sy1, sx2, sy2;
    lm.bounds(sx1, sy1, sx2, sy2, shape);
    GEOSGeometry* merged = withUnion ? GEOSGeom_clone_r(h, s) : nullptr;
    for (size_t c = 0; c < cells.size(); ++c) {
      double x1, y1, x2, y2;
      lm.bounds(x1, y1, x2, y2, raw[c]);
      if (x2 < sx1 || x1 > sx2 || y2 < sy1 || y1 > sy2) continue;
      GEOSGeometry* d = GEOSDifference_r(h, cells[c], s);
      benchmark::DoNotOptimize(d);
      GEOSGeom_destroy_r(h, d);
      if (withUnion) {
        GEOSGeometry* u = GEOSUnion_r(h, merged, cells[c]);
        GEOSGeom_destroy_r(h, merged);
        merged = u;
      }
    }
    if (merged) GEOSGeom_destroy_r(h, merged);
    GEOSGeom_destroy_r(h, s);
    total += ms(std::chrono::steady_clock::now() - t0);
    ++n;
  }
  for (auto* c : cells) GEOSGeom_destroy_r(h, c);
  GEOS_finish_r(h);
  state.counters["ms"] = n ? total / n : 0;
}

void BM_Erase(benchmark::State& state) {
  runOurs(state, [](TpolyAdd2& pa, TgobArray& g, int n) { pa.Erase(g, blob(n)); });
}
void BM_GeosDifference(benchmark::State& state) { runGeos(state, false); }
void BM_AddOverwrite(benchmark::State& state) {
  runOurs(state, [](TpolyAdd2& pa, TgobArray& g, int n) { pa.AddOverwrite(g, blob(n)); });
}
void BM_GeosDifferenceAndUnion(benchmark::State& state) { runGeos(state, true); }
void BM_Cut(benchmark::State& state) {
  runOurs(state, [](TpolyAdd2& pa, TgobArray& g, int n) { pa.Cutter(g, cutLine(n)); });
}

// a 300-pixel stroke of a 30-pixel round brush at 1 m a pixel: stamped into the mask,
// traced, tidied and painted over the compartments
void BM_BrushStroke(benchmark::State& state) {
  services();
  Tview view;
  view.box = TRect{0, 0, 800, 600};
  view.setmp(1);
  view.centrex = X0 + 1500;
  view.centrey = Y0 + 1500;
  TgobArray g;
  TpolyAdd2 pa;
  pa.implementDelete = false;
  TrgnMake rm;
  TTidyLine tidy;
  TbitmapMono mono;
  mono.setSize(800, 600);
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(g);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    mono.fillBlack();
    mono.whitePen();
    mono.whiteBrush();
    for (int x = 250; x <= 550; ++x) stampBrush(mono, x, 300 + static_cast<int>(40 * std::sin(x / 50.0)), 30, 0);
    if (HRGN r = rm.MonoToRgn(200, 200, 600, 400, mono)) {
      TpolyPolyXYvalues polys;
      rm.RgnToXY(view, r, polys);
      for (auto& rings : polys) {
        for (auto& ring : rings) tidy.tidy(4 * view.mp(), ring);
        pa.AddOverwrite(g, rings);
      }
    }
    total += ms(std::chrono::steady_clock::now() - t0);
    ++n;
  }
  state.counters["ms"] = n ? total / n : 0;
}

}  // namespace

BENCHMARK(BM_Erase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosDifference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOverwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosDifferenceAndUnion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
