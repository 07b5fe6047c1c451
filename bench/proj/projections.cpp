// 1,000,000 points through the orthographic globe and a State Plane zone beside the PROJ
// library's proj_trans_generic on the same definitions (+proj=ortho +R=6378137, and EPSG's
// NAD83 / Alabama East). The counters give the time a million points take each way and the
// ratio ours / PROJ. PROJ is a reference only: the program never links it.
#include "controls/r_base_lender.h"
#include "coords/r_ll.h"
#include "coords/r_ll_ortho.h"
#include "coords/r_ll_stateplane.h"
#include "services/r_base.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr size_t count = 1000000;

struct Points {
  std::vector<double> lon, lat;
};

// The generator's seed is fixed, so each call with the same arguments gives the same points.
// Offsets fall within spread degrees either side of the centre: (-2, 54, 30) gives longitudes from
// -32 to 28 and latitudes from 24 to 84.
Points points(double lon0, double lat0, double spread) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-spread, spread);
  Points p;
  p.lon.resize(count);
  p.lat.resize(count);
  for (size_t i = 0; i < count; ++i) {
    p.lon[i] = lon0 + d(rng);
    p.lat[i] = lat0 + d(rng);
  }
  return p;
}

// Takes the points by value because proj_trans_generic overwrites its arrays; the caller's set
// stays in degrees for the next iteration. Copying the points and building the transformation both
// happen before the clock starts.
double projMs(const char* from, const char* to, Points p, double& sum) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
  // EPSG:4326 and EPSG:4269 put latitude first; the normalized transformation takes longitude
  // first, matching the order the arrays are passed in. It is a separate object, so both it and
  // raw are destroyed, before their context.
  PJ* pj = proj_normalize_for_visualization(ctx, raw);
  const auto t0 = std::chrono::steady_clock::now();
  proj_trans_generic(pj, PJ_FWD, p.lon.data(), sizeof(double), count, p.lat.data(), sizeof(double), count, nullptr,
                     0, 0, nullptr, 0, 0);
  const auto t1 = std::chrono::steady_clock::now();
  sum = p.lon[count / 2] + p.lat[count / 2];
  proj_destroy(pj);
  proj_destroy(raw);
  proj_context_destroy(ctx);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Makes the services object once, whichever benchmark runs first; later calls leave it alone.
void ensureOs() {
  if (!os) {
    suppressCursors = true;
    lendToServices();
    os = std::make_unique<Tos>();
  }
}

void BM_OrthoAgainstProj(benchmark::State& state) {
  ensureOs();
  const Points p = points(-2, 54, 30);
  double ours = 0, theirs = 0, check = 0;
  for (auto _ : state) {
    Tortho o;
    o.setreflat(54);
    o.setreflong(-2);
    const auto t0 = std::chrono::steady_clock::now();
    double x = 0, y = 0;
    for (size_t i = 0; i < count; ++i) {
      o.getXY(p.lon[i], p.lat[i], x, y);
      // Keeps the compiler from dropping conversions whose results nothing else reads.
      benchmark::DoNotOptimize(x);
    }
    // Assigned, not summed, so the counters report the last iteration alone.
    ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    theirs = projMs("EPSG:4326", "+proj=ortho +R=6378137 +lat_0=54 +lon_0=-2 +type=crs", p, check);
  }
  state.counters["ours_ms"] = ours;
  state.counters["proj_ms"] = theirs;
  // Below 1 the program's converter is the faster: 50 ms against 100 ms gives 0.5.
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_OrthoAgainstProj)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatePlaneAgainstProj(benchmark::State& state) {
  ensureOs();
  const Points p = points(-85.5, 32, 1);
  double ours = 0, theirs = 0, check = 0;
  for (auto _ : state) {
    TlatLong ll;
    ll.StatePlane().setIndex(0);   // Alabama East
    // The clock starts after the zone is selected, so only the conversions are timed.
    const auto t0 = std::chrono::steady_clock::now();
    double x = 0, y = 0;
    for (size_t i = 0; i < count; ++i) {
      ll.getXY(p.lon[i], p.lat[i], x, y);
      benchmark::DoNotOptimize(x);
    }
    ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    theirs = projMs("EPSG:4269", "EPSG:26929", p, check);
  }
  state.counters["ours_ms"] = ours;
  state.counters["proj_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_StatePlaneAgainstProj)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
