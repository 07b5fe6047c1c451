// Terrain: the import of one 2000 × 2000 ESRI ASCII grid (10 m cells, 20 km square around
// easting 300000, northing 700000) into a terrain database through the terrain editor, and one
// million random height lookups with slope and bearing inside that square through the
// terrain model. Rates: nodes imported per second and lookups per second (items_per_second).
//
// Pairings, each run alternately in one process with the median of each side's CPU time
// reported and their ratio (counters "model_ms", "plain_ms", "ratio" = model / plain; both
// sides run on this thread alone):
// - on the sample terrain (the 20 km square of 10 m tiles over the 50 m data, as users have
//   them), a million height lookups at random points (the list at once through getZs;
//   "single_ms" and "single_ratio" one ViewZ after another, timed in the same turns), and a
//   million with slope and bearing, one ViewZ after another, through the terrain model. The
//   model's height is the smooth surface of the 4 × 4 posts about the point's cell (twelve of
//   them read, from four rows of the tile; the slope from two more heights in the cell). The
//   peer: a plain bilinear interpolation over the same 10 m posts (four of them, from two
//   rows), read once from the model into a row-major array of doubles in memory, with the
//   slope (arc tangent of the gradient's length) and bearing (atan2) of the bilinear patch's
//   gradient where asked. The two must agree (mean height difference under a metre, mean slope
//   difference under a degree) before a ratio is given;
// - hill shading of a synthetic 20 km square at 10 m quads (one pixel a quad) through the
//   terrain drawing against a plain 3 × 3 Horn-kernel shade of the same grid, a rough guide
//   only: bench/gdal/terrain_analysis.cpp pairs the drawing with GDAL's hillshade on the
//   sample terrain, its answers checked to agree.
#include "storage/r_sqlite.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "sample_terrain.h"
#include "process_stats.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int nodes = 2000;
constexpr double cell = 10, x0 = 290000, y0 = 690000;

std::string folder() { return scratchFolder("terrain"); }

double ground(double x, double y) {
  return 150 + 120 * std::sin((x - x0) / 1900.0) * std::cos((y - y0) / 2300.0) + 0.003 * (x - x0);
}

// the grid file, written once
const std::string& gridFile() {
  static std::string path = [] {
    std::string p = folder() + "hills.asc";
    std::string s = "ncols 2000\nnrows 2000\nxllcenter 290000\nyllcenter 690000\ncellsize 10\nnodata_value -9999\n";
    s.reserve(static_cast<size_t>(nodes) * nodes * 8);
    char buf[32];
    for (int r = nodes - 1; r >= 0; --r) {
      for (int c = 0; c < nodes; ++c) {
        auto res = std::to_chars(buf, buf + sizeof buf, ground(x0 + c * cell, y0 + r * cell), std::chars_format::fixed, 3);
        s.append(buf, res.ptr);
        s += c + 1 < nodes ? ' ' : '\n';
      }
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

int importOnce(const std::string& db) {
  std::remove(db.c_str());
  TterDbEdit e(db);
  e.showProgress = false;
  TStringList files;
  files.add(gridFile());
  return e.add("terrain10", files);
}

void BM_ImportAsciiGrid2000(benchmark::State& state) {
  gridFile();
  std::string db = folder() + "import.terDb";
  for (auto _ : state) {
    if (importOnce(db) != 0) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes) * nodes);
}
BENCHMARK(BM_ImportAsciiGrid2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomLookups(benchmark::State& state) {
  std::string db = folder() + "lookups.terDb";
  if (importOnce(db) != 0) {
    state.SkipWithError("import failed");
    return;
  }
  TterLite2 model(db);
  model.StartView(x0, y0, x0 + 20000, y0 + 20000);
  // a million points inside the square from a fixed linear congruential sequence
  std::vector<double> xs(1000000), ys(1000000);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 134775813u + 1;
    return seed / 4294967296.0;
  };
  for (size_t i = 0; i < xs.size(); ++i) {
    xs[i] = x0 + 20 + next() * 19940;
    ys[i] = y0 + 20 + next() * 19940;
  }
  double sum = 0, slope, bearing;
  for (auto _ : state) {
    for (size_t i = 0; i < xs.size(); ++i) sum += model.getZ(xs[i], ys[i], slope, bearing);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
BENCHMARK(BM_RandomLookups)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- pairings

// the process's CPU time of one call, in seconds: on a shared machine the wall time mostly
// measures how long the thread waited for a core
double seconds(const std::function<void()>& f) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
}
// runs the two sides in turn, rounds times, and reports the medians and their ratio
void alternate(benchmark::State& state, int rounds, const std::function<void()>& model,
               const std::function<void()>& plain) {
  std::vector<double> a, b;
  for (auto _ : state) {
    a.clear();
    b.clear();
    for (int r = 0; r < rounds; ++r) {
      a.push_back(seconds(model));
      b.push_back(seconds(plain));
    }
  }
  double ma = median(a), mb = median(b);
  state.counters["model_ms"] = ma * 1000;
  state.counters["plain_ms"] = mb * 1000;
  state.counters["ratio"] = mb > 0 ? ma / mb : 0;
}

// the grid as the benchmark's own plain code holds it: row 0 southernmost
const std::vector<double>& plainGrid() {
  static std::vector<double> g = [] {
    std::vector<double> v(static_cast<size_t>(nodes) * nodes);
    for (int r = 0; r < nodes; ++r)
      for (int c = 0; c < nodes; ++c) v[static_cast<size_t>(r) * nodes + c] = ground(x0 + c * cell, y0 + r * cell);
    return v;
  }();
  return g;
}

// The posts of the sample terrain's 10 m dataset (a 20 km square of 2,001 × 2,001 posts in
// 4 × 4 tiles, with the 50 m dataset around and beneath it), as a plain bilinear lookup
// holds them: row 0 southernmost.
struct SamplePosts {
  static constexpr int n = 2001;
  static constexpr double left = 290000, bottom = 690000, step = 10;
  std::vector<double> z;
  bool ok = false;
  explicit SamplePosts(TterLite2& model) : z(static_cast<size_t>(n) * n) {
    model.StartView(left, bottom, left + (n - 1) * step, bottom + (n - 1) * step);
    ok = true;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        double v = 0;
        if (!model.ViewZ(left + c * step, bottom + r * step, v)) ok = false;
        z[static_cast<size_t>(r) * n + c] = v;
      }
  }
};

// bilinear height, and with the gradient of the bilinear patch its slope and bearing
inline double bilinear(const std::vector<double>& g, int n, double left, double bottom, double step, double x,
                       double y, double* slope, double* bearing) {
  double fc = (x - left) / step, fr = (y - bottom) / step;
  int c = std::clamp(static_cast<int>(fc), 0, n - 2), r = std::clamp(static_cast<int>(fr), 0, n - 2);
  double u = fc - c, v = fr - r;
  const double* p = g.data() + static_cast<size_t>(r) * n + c;
  double z00 = p[0], z10 = p[1], z01 = p[n], z11 = p[n + 1];
  double z = z00 + (z10 - z00) * u + (z01 - z00) * v + (z11 - z10 - z01 + z00) * u * v;
  if (slope) {
    double dzx = ((z10 - z00) + (z11 - z10 - z01 + z00) * v) / step;
    double dzy = ((z01 - z00) + (z11 - z10 - z01 + z00) * u) / step;
    *slope = std::atan(std::hypot(dzx, dzy));
    *bearing = std::atan2(-dzx, -dzy);
  }
  return z;
}

// a million points inside the sample's 10 m square, from a fixed linear congruential sequence
struct Points {
  std::vector<double> xs, ys;
  Points() : xs(1000000), ys(1000000) {
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 134775813u + 1;
      return seed / 4294967296.0;
    };
    for (size_t i = 0; i < xs.size(); ++i) {
      xs[i] = SamplePosts::left + 20 + next() * 19960;
      ys[i] = SamplePosts::bottom + 20 + next() * 19960;
    }
  }
};

// The pairing: the terrain model's lookups against a plain bilinear interpolation over the
// same posts held in memory, on the sample terrain. The model's heights must agree with the
// plain ones (mean difference under a metre) before a ratio is given.
void lookupPairing(benchmark::State& state, bool withSlope) {
  if (!haveSampleTerrain(state)) return;
  TterLite2 model(sampleTerrain());
  model.logging = false;
  static const SamplePosts posts(model);
  if (!posts.ok) {
    state.SkipWithError("the sample terrain has no height at some post");
    return;
  }
  model.StartView(SamplePosts::left, SamplePosts::bottom, SamplePosts::left + 20000, SamplePosts::bottom + 20000);
  static const Points pts;
  const std::vector<double>& g = posts.z;
  auto plain = [&](size_t i, double* slope, double* bearing) {
    return bilinear(g, SamplePosts::n, SamplePosts::left, SamplePosts::bottom, SamplePosts::step, pts.xs[i], pts.ys[i],
                    slope, bearing);
  };
  double sum = 0;
  std::vector<double> zs(pts.xs.size());
  // the answers agree before anything is timed: heights within a metre on average, slopes
  // within a degree
  double dz = 0, ds = 0;
  for (size_t i = 0; i < pts.xs.size(); i += 97) {
    double z, slope, bearing, ps, pb;
    model.ViewZ(pts.xs[i], pts.ys[i], z, slope, bearing);
    dz += std::fabs(z - plain(i, &ps, &pb));
    ds += std::fabs(slope - ps) * 180 / M_PI;
  }
  double samples = static_cast<double>((pts.xs.size() + 96) / 97);
  state.counters["mean_dz_m"] = dz / samples;
  state.counters["mean_dslope_deg"] = ds / samples;
  if (dz / samples > 1 || ds / samples > 1) {
    state.SkipWithError("the model's heights disagree with the posts: no ratio");
    return;
  }
  auto plainSide = [&] {
    double slope, bearing;
    for (size_t i = 0; i < pts.xs.size(); ++i) {
      sum += plain(i, withSlope ? &slope : nullptr, &bearing);
      if (withSlope) sum += slope;
    }
  };
  // Three sides in turns for heights alone (the list at once through getZs, as the program asks
  // for the heights of many points; one ViewZ after another; the plain loop), two with slope
  // and bearing (one ViewZ after another; the plain loop with the patch's gradient).
  std::vector<double> list, single, plainTimes;
  for (auto _ : state) {
    for (int r = 0; r < 5; ++r) {
      if (!withSlope) {
        list.push_back(seconds([&] {
          model.getZs(static_cast<int>(pts.xs.size()), pts.xs.data(), pts.ys.data(), zs.data());
          for (double z : zs) sum += z;
        }));
        single.push_back(seconds([&] {
          double z;
          for (size_t i = 0; i < pts.xs.size(); ++i) {
            model.ViewZ(pts.xs[i], pts.ys[i], z);
            sum += z;
          }
        }));
      } else {
        single.push_back(seconds([&] {
          double z, slope, bearing;
          for (size_t i = 0; i < pts.xs.size(); ++i) {
            model.ViewZ(pts.xs[i], pts.ys[i], z, slope, bearing);
            sum += z + slope;
          }
        }));
      }
      plainTimes.push_back(seconds(plainSide));
    }
  }
  const double mp = median(plainTimes) * 1000;
  state.counters["plain_ms"] = mp;
  if (!withSlope) {
    state.counters["model_ms"] = median(list) * 1000;
    state.counters["ratio"] = mp > 0 ? median(list) * 1000 / mp : 0;
    state.counters["single_ms"] = median(single) * 1000;
    state.counters["single_ratio"] = mp > 0 ? median(single) * 1000 / mp : 0;
  } else {
    state.counters["model_ms"] = median(single) * 1000;
    state.counters["ratio"] = mp > 0 ? median(single) * 1000 / mp : 0;
  }
  benchmark::DoNotOptimize(sum);
}
void BM_HeightLookupsAgainstBilinear(benchmark::State& state) { lookupPairing(state, false); }
void BM_SlopeLookupsAgainstBilinear(benchmark::State& state) { lookupPairing(state, true); }
BENCHMARK(BM_HeightLookupsAgainstBilinear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SlopeLookupsAgainstBilinear)->Unit(benchmark::kMillisecond)->Iterations(1);

// A plain hill shade: Horn's 3 × 3 kernel for the gradient, light from the north-west at
// 45 degrees, one byte a node.
void hornShade(const std::vector<double>& g, std::vector<uint8_t>& out) {
  out.assign(g.size(), 0);
  const double zen = M_PI / 4, az = 315 * M_PI / 180;
  const double cz = std::cos(zen), sz = std::sin(zen);
  for (int r = 1; r < nodes - 1; ++r)
    for (int c = 1; c < nodes - 1; ++c) {
      const double* p = g.data() + static_cast<size_t>(r) * nodes + c;
      double a = p[nodes - 1], b = p[nodes], cc = p[nodes + 1], d = p[-1], f = p[1], gg = p[-nodes - 1],
             h = p[-nodes], i = p[-nodes + 1];
      double dzdx = ((cc + 2 * f + i) - (a + 2 * d + gg)) / (8 * cell);
      double dzdy = ((a + 2 * b + cc) - (gg + 2 * h + i)) / (8 * cell);
      double slope = std::atan(std::hypot(dzdx, dzdy));
      double aspect = std::atan2(dzdy, -dzdx);
      double v = cz * std::cos(slope) + sz * std::sin(slope) * std::cos(az - M_PI / 2 - aspect);
      out[static_cast<size_t>(r) * nodes + c] = static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255);
    }
}

void BM_HillShadingAgainstHorn(benchmark::State& state) {
  std::string db = folder() + "pairing.terDb";
  if (!Tos::FileExists(db) && importOnce(db) != 0) {
    state.SkipWithError("import failed");
    return;
  }
  if (!os) os = std::make_unique<Tos>();
  TterLite2 model(db);
  TterLiteDraw draw(&model);
  draw.logging = false;
  model.logging = false;
  draw.withContours = false;
  // 2000 pixels over 20 km at 4 pixels a millimetre: 1:40,000, one pixel a 10 m quad
  Tbm24 bm;
  bm.setsize(nodes, nodes);
  Tview v;
  v.box = TRect{0, 0, nodes, nodes};
  v.setppmm(4);
  v.centrex = x0 + 10000;
  v.centrey = y0 + 10000;
  v.setscale(40000);
  v.fbm24 = &bm;
  v.canvas = &bm.cv();
  const std::vector<double>& g = plainGrid();
  std::vector<uint8_t> shade;
  alternate(
      state, 3,
      [&] {
        bm.fillWhite();
        draw.draw(v);
      },
      [&] { hornShade(g, shade); });
  state.counters["quad_m"] = draw.quad;
  benchmark::DoNotOptimize(shade.data());
}
BENCHMARK(BM_HillShadingAgainstHorn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  // the grid and the databases run to some 90 MB: none stays behind
  std::filesystem::remove_all(folder());
  return 0;
}
