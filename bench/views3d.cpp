// Speed of the pixel paths of the 3D views: 10,000 random triangles of about 200 pixels with
// depth planes rasterised into a 1920 × 1080 depth and identity pair (write when nearer),
// beside the platform canvas's plain polygon fill of the same triangles; and the ground
// wedge at a width of 1500: init, painting 5,000 compartments and playing every pixel back.
#include "controls/r_base_lender.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"
#include "services_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Two groups of timings stand here, each on its own shape list, built once from a fixed seed and
// then shared. The triangle pair sends the same list through the region and depth buffers and
// through the canvas. The wedge group gives each benchmark its own Tfov and follows one order:
// init, then add, then playBack, with the earlier steps done before the loop so that only the
// named one is timed.
constexpr int screenW = 1920, screenH = 1080;

struct Tri {
  Tpoints p;
  double depth[3];
};

// Candidates are drawn until 10,000 have passed the area test. A rejected one has still used up
// random numbers, so a change to the limits changes all the triangles after the first one
// affected.
const std::vector<Tri>& triangles() {
  static std::vector<Tri> tris = [] {
    std::mt19937 rnd(1);
    std::uniform_real_distribution<double> u01(0, 1);
    std::vector<Tri> out;
    while (out.size() < 10000) {
      // Only the centre is kept on the screen. Corners lie up to 18 pixels from it, so some
      // triangles cross the edge, which is why the drawing loop sets a clip and tests inView.
      double cx = screenW * u01(rnd), cy = screenH * u01(rnd);
      Tri t;
      double a0 = 2 * M_PI * u01(rnd);
      // three corners round a centre, spread so the triangles are not slivers
      for (int k = 0; k < 3; ++k) {
        // Corners are 120 degrees apart, each shifted by up to half a radian (about 29 degrees).
        // Neighbours therefore stay between about 63 and 177 degrees apart, which keeps the centre
        // inside before rounding.
        double a = a0 + k * 2 * M_PI / 3 + (u01(rnd) - 0.5);
        double r = 12 + 6 * u01(rnd);
        t.p.push_back(TPoint{int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a)))});
        t.depth[k] = 100 + 10000 * u01(rnd);
      }
      // Half the cross product of two sides, taken after rounding to whole pixels: corners (0,0),
      // (20,0) and (0,20) give 400 / 2 = 200, which is kept.
      double area = std::fabs(double(t.p[1].x - t.p[0].x) * (t.p[2].y - t.p[0].y) -
                              double(t.p[2].x - t.p[0].x) * (t.p[1].y - t.p[0].y)) / 2;
      if (area < 150 || area > 250) continue;
      out.push_back(t);
    }
    return out;
  }();
  return tris;
}

void BM_TrianglesIntoDepthAndIdentity(benchmark::State& state) {
  const auto& tris = triangles();
  Tdepth8 depth;
  Tdepth4 ids;
  Trgn rg;
  TRect clip{0, 0, screenW, screenH};
  rg.setClip(&clip);
  int64_t pixels = 0;
  for (auto _ : state) {
    depth.setSize(screenW, screenH);
    ids.setSize(screenW, screenH);
    for (size_t i = 0; i < tris.size(); ++i) {
      const Tri& t = tris[i];
      rg.polygonRgn(t.p);
      // Each corner is paired with its own depth; the handler below reads the depth at its pixel
      // from pendingU.
      rg.usePlane(t.p[0].x, t.p[0].y, t.depth[0], t.p[1].x, t.p[1].y, t.depth[1], t.p[2].x, t.p[2].y, t.depth[2]);
      rg.execute([&](Trgn* s) {
        // Counted before both tests, so the rate is of pixels visited, not of pixels written.
        ++pixels;
        if (!depth.inView(s->pendingx, s->pendingy)) return;
        // Strictly nearer: at equal depth the earlier triangle keeps the pixel. Depth and identity
        // are written together, so the identity names the triangle whose depth is stored.
        if (s->pendingU < depth.getitem(s->pendingx, s->pendingy)) {
          depth.setitem(s->pendingx, s->pendingy, s->pendingU);
          ids.setitem(s->pendingx, s->pendingy, static_cast<uint32_t>(i));
        }
      });
    }
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrianglesIntoDepthAndIdentity)->Unit(benchmark::kMillisecond);

void BM_CanvasPolygonFillOfTheSameTriangles(benchmark::State& state) {
  const auto& tris = triangles();
  TDIBSection dib(screenW, screenH);
  TCanvas& cv = dib.canvas();
  cv.pen.style = TPenStyle::psClear;
  for (auto _ : state) {
    for (size_t i = 0; i < tris.size(); ++i) {
      // The index serves as the colour; 10,000 fits well within 24 bits, so no two triangles share
      // one.
      cv.brush.color = static_cast<TColor>(i & 0xFFFFFF);
      cv.polygon(tris[i].p.data(), 3);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tris.size()));
}
BENCHMARK(BM_CanvasPolygonFillOfTheSameTriangles)->Unit(benchmark::kMillisecond);

constexpr int wedgeWidth = 1500;

// 5,000 compartments of 24 corners scattered through the view
TgobArray& compartments() {
  static TgobArray list;
  // The list is filled on the first call only; later callers get the same objects by reference, so
  // a change made by one would be seen by the next.
  if (list.getcount() == 0) {
    std::mt19937 rnd(2);
    std::uniform_real_distribution<double> u01(0, 1);
    for (int i = 0; i < 5000; ++i) {
      // Distances run from 200 to 15,200, and the angle up to 50 degrees either side of the y
      // axis.
      double d = 200 + 15000 * u01(rnd), a = (u01(rnd) - 0.5) * 100 * M_PI / 180;
      double cx = d * std::sin(a), cy = d * std::cos(a), radius = 30 + 150 * u01(rnd);
      Txyvalues ring;
      for (int k = 0; k < 24; ++k) {
        // Each corner lies at 0.7 to 1.3 times the radius, so 70 to 130 for a radius of 100. The
        // angle only grows round the ring, so the outline is ragged but does not cross itself.
        double t = 2 * M_PI * k / 24, rr = radius * (0.7 + 0.6 * u01(rnd));
        ring.push_back({cx + rr * std::sin(t), cy + rr * std::cos(t)});
      }
      ring.push_back(ring.front());
      int n = list.add(obPolygon, TpolyXyValues{ring});
      list.getItem(n)->updateBounds();
    }
  }
  return list;
}

void BM_WedgeInit(benchmark::State& state) {
  Tfov fov;
  for (auto _ : state) fov.init(0, 0, 0, 90, 20000, wedgeWidth);
}
BENCHMARK(BM_WedgeInit)->Unit(benchmark::kMillisecond);

void BM_WedgeAdd5000(benchmark::State& state) {
  TgobArray& list = compartments();
  Tfov fov;
  fov.init(0, 0, 0, 90, 20000, wedgeWidth);
  // init is not repeated, so from the second pass on the list is added to a wedge that has already
  // taken it.
  for (auto _ : state) fov.add(list, 0);
  state.SetItemsProcessed(state.iterations() * list.getcount());
}
BENCHMARK(BM_WedgeAdd5000)->Unit(benchmark::kMillisecond);

void BM_WedgePlayBack(benchmark::State& state) {
  TgobArray& list = compartments();
  Tfov fov;
  fov.init(0, 0, 0, 90, 20000, wedgeWidth);
  fov.add(list, 0);
  int64_t ground = 0;
  for (auto _ : state) {
    fov.playBack([&](Tfov* s) {
      if (!s->isWhite()) ++ground;
    });
  }
  benchmark::DoNotOptimize(ground);
  // A pass is counted as 1500 × 3000 = 4,500,000 pixels.
  state.SetItemsProcessed(state.iterations() * int64_t(wedgeWidth) * 2 * wedgeWidth);
}
BENCHMARK(BM_WedgePlayBack)->Unit(benchmark::kMillisecond);

}  // namespace

// The services the program always has: the wedge's play-back asks them whether the user has
// stopped it.
int main(int argc, char** argv) { return runWithServices(argc, argv); }
