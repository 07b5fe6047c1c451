// The analysis map on the sample terrain (10 m tiles over 50 m data, as users have them): its
// slope and sun shading against GDAL's DEM processing of the same heights in the same process,
// and the grid of heights, slopes and bearings it reads from the terrain model against a plain
// bilinear interpolation of the same posts. GDAL is a benchmark reference only: the program
// never links it.
//
// Each pairing runs its sides in turns (five rounds) and reports the medians: "ours_ms"
// and "peer_ms" are CPU time of the process summed over its threads, "ours_wall_ms" and
// "peer_wall_ms" the wall time; "ratio" = ours / peer of CPU time and "wall_ratio" of wall
// time. (Google Benchmark's own "CPU" column counts the calling thread alone.)
//
// - BM_MapShadingAgainstGdaldem/0 and /1: DrawBaseMap of a 1,000 × 1,000 grid at 10 m cells
//   (sun at bearing 135°, 10° up), /0 with slope and sun shading alone, /1 with the altitude
//   colours of a new analysis as well. The peer: GDALDEMProcessing "hillshade" (-az 135
//   -alt 10) and "slope" of the same heights held in a MEM dataset, both into MEM datasets
//   whose bands are read into memory. Checked before a ratio is given: the correlation of our
//   sun term with GDAL's hillshade and of our slope with GDAL's ("shade_corr", "slope_corr").
//   Beside them in the same turns, "pixel": the same shading one DrawPixel after another, the
//   way the map was shaded before it went a row at a time ("pixel_ratio" to the peer).
// - BM_MapGridAgainstBilinear: the heights, slopes and bearings of setMapView's grid of
//   1,000 × 1,000 cells at 10 m from the terrain model, asked as setMapView asks them (each
//   row as one list through getZs). The peer: the bilinear height of the same points over the
//   10 m posts read once into an array of doubles, with the slope (arc tangent of the
//   gradient's length) and bearing (atan2) of the patch's gradient. Beside them: "single", one
//   getZ after another, and "set_map_view", the whole build of the grid. Checked: mean height
//   difference under a metre and mean slope difference under a degree.
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "plain_degrees.h"
#include "process_stats.h"
#include "sample_terrain.h"
#include "analysis/r_analysis.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {


// The sides in turn, five rounds, reported as medians in milliseconds: the first side is ours
// ("ours_ms", "ours_wall_ms"), the second the peer ("peer_ms", "peer_wall_ms"), any further
// side by its name ("<name>_ms", "<name>_wall_ms", and "<name>_ratio" to the peer's CPU time).
struct Side {
  std::string name;
  std::function<void()> run;
};
void pairing(benchmark::State& state, const std::vector<Side>& sides) {
  std::vector<std::vector<double>> cpu(sides.size()), wall(sides.size());
  for (auto _ : state)
    for (int r = 0; r < 5; ++r)
      for (size_t k = 0; k < sides.size(); ++k) {
        Timing t = timed(sides[k].run);
        cpu[k].push_back(t.cpu), wall[k].push_back(t.wall);
      }
  const double pc = median(cpu[1]) * 1000, pw = median(wall[1]) * 1000;
  for (size_t k = 0; k < sides.size(); ++k) {
    const double c = median(cpu[k]) * 1000, w = median(wall[k]) * 1000;
    state.counters[sides[k].name + "_ms"] = c;
    state.counters[sides[k].name + "_wall_ms"] = w;
    if (k == 1) continue;
    const std::string ratio = k == 0 ? "ratio" : sides[k].name + "_ratio";
    state.counters[ratio] = pc > 0 ? c / pc : 0;
    if (k == 0) state.counters["wall_ratio"] = pw > 0 ? w / pw : 0;
  }
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!std::isfinite(a[i]) || !std::isfinite(b[i])) continue;
    n += 1, sa += a[i], sb += b[i], saa += a[i] * a[i], sbb += b[i] * b[i], sab += a[i] * b[i];
  }
  double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0;
}

// an analysis engine over a 10 km square of the sample terrain at 10 m cells, south of the
// middle of the sample square
struct Area {
  Tview mapView;
  PlainDegrees ll;
  std::unique_ptr<Tanalysis> anl;
  Area() {
    mapView.box = TRect{0, 0, 1000, 1000};
    mapView.centrex = 300000;
    mapView.centrey = 700000;
    mapView.setmp(10);
    anl = std::make_unique<Tanalysis>();
    anl->setLL(&ll);
    anl->setMapView(&mapView);
  }
};

void BM_MapShadingAgainstGdaldem(benchmark::State& state) {
  if (!openSample(state)) return;
  Area area;
  Tanalysis& a = *area.anl;
  const int n = a.cols();
  a.slopemode = 1;
  a.altMode = state.range(0) ? 1 : 0;
  a.sunMode = 1;
  a.shedMode = 0;
  a.catchMode = 0;
  a.forceMode = 0;
  a.sunBearing = 135;
  a.sunElevation = 10;
  // the grid's heights, row 0 northernmost, as a MEM dataset whose pixel centres are the cells
  std::vector<float> z(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) z[static_cast<size_t>(r) * n + c] = a.depth->getitemi(c, r) / 1000.0f;
  GDALDatasetH src = GDALCreate(GDALGetDriverByName("MEM"), "", n, n, 1, GDT_Float32, nullptr);
  double gt[6] = {a.view->leftx() - 5, 10, 0, a.view->topy() + 5, 0, -10};
  GDALSetGeoTransform(src, gt);
  if (GDALRasterIO(GDALGetRasterBand(src, 1), GF_Write, 0, 0, n, n, z.data(), n, n, GDT_Float32, 0, 0) != CE_None) {
    state.SkipWithError("GDAL refused the heights");
    return;
  }
  const char* shadeArgs[] = {"-of", "MEM", "-az", "135", "-alt", "10", "-compute_edges", nullptr};
  const char* slopeArgs[] = {"-of", "MEM", "-compute_edges", nullptr};
  GDALDEMProcessingOptions* shadeOpt = GDALDEMProcessingOptionsNew(const_cast<char**>(shadeArgs), nullptr);
  GDALDEMProcessingOptions* slopeOpt = GDALDEMProcessingOptionsNew(const_cast<char**>(slopeArgs), nullptr);
  // the peer's answers land in buffers kept from round to round, as ours lands in its bitmap
  std::vector<float> shade(z.size()), slope(z.size());
  auto read = [&](GDALDatasetH ds, std::vector<float>& v) {
    CPLErr e = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, n, n, v.data(), n, n, GDT_Float32, 0, 0);
    (void)e;
    GDALClose(ds);
  };
  pairing(state, {{"ours", [&] { a.DrawBaseMap(); }},
                  {"peer",
                   [&] {
                     read(GDALDEMProcessing("", src, "hillshade", nullptr, shadeOpt, nullptr), shade);
                     read(GDALDEMProcessing("", src, "slope", nullptr, slopeOpt, nullptr), slope);
                   }},
                  // the shading one DrawPixel after another, as the map was drawn before its rows
                  {"pixel", [&] {
                     a.bm->fillWhite();
                     a.computeSunVector();
                     for (int r = 0; r < n; ++r)
                       for (int c = 0; c < n; ++c) a.DrawPixel(c, r);
                   }}});
  GDALDEMProcessingOptionsFree(shadeOpt);
  GDALDEMProcessingOptionsFree(slopeOpt);
  GDALClose(src);
  // our sun term is the angle between the surface and the sun; GDAL's hillshade its cosine
  std::vector<double> ourSun, gdalShade, ourSlope, gdalSlope;
  a.computeSunVector();
  for (int r = 1; r < n - 1; ++r)
    for (int c = 1; c < n - 1; ++c) {
      size_t i = static_cast<size_t>(r) * n + c;
      ourSun.push_back(-a.angleToSun(c, r));
      gdalShade.push_back(shade[i]);
      ourSlope.push_back((a.depth2->getitem(c, r) & 0xFFFF) / 100.0);
      gdalSlope.push_back(slope[i]);
    }
  double sc = correlation(ourSun, gdalShade), pc = correlation(ourSlope, gdalSlope);
  state.counters["shade_corr"] = sc;
  state.counters["slope_corr"] = pc;
  if (sc < 0.9 || pc < 0.9) state.SkipWithError("the shading disagrees with GDAL's: no ratio");
}
BENCHMARK(BM_MapShadingAgainstGdaldem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// bilinear height over posts g (n a row, row 0 southernmost, step metres apart from left,
// bottom), with the slope and bearing of the patch's gradient
inline double bilinear(const std::vector<double>& g, int n, double left, double bottom, double step, double x,
                       double y, double& slope, double& bearing) {
  double fc = (x - left) / step, fr = (y - bottom) / step;
  int c = std::clamp(static_cast<int>(fc), 0, n - 2), r = std::clamp(static_cast<int>(fr), 0, n - 2);
  double u = fc - c, v = fr - r;
  const double* p = g.data() + static_cast<size_t>(r) * n + c;
  double z00 = p[0], z10 = p[1], z01 = p[n], z11 = p[n + 1];
  double dzx = ((z10 - z00) + (z11 - z10 - z01 + z00) * v) / step;
  double dzy = ((z01 - z00) + (z11 - z10 - z01 + z00) * u) / step;
  slope = std::atan(std::hypot(dzx, dzy));
  bearing = std::atan2(-dzx, -dzy);
  return z00 + (z10 - z00) * u + (z01 - z00) * v + (z11 - z10 - z01 + z00) * u * v;
}

void BM_MapGridAgainstBilinear(benchmark::State& state) {
  if (!openSample(state)) return;
  Area area;
  Tanalysis& a = *area.anl;
  const int n = a.cols();
  const double left = a.view->leftx(), top = a.view->topy(), mp = a.view->mp();
  // the 10 m posts under the grid and one beyond it each side, row 0 southernmost
  const int m = n + 3;
  const double pl = std::floor(left / 10) * 10 - 10, pb = std::floor((top - (n - 1) * mp) / 10) * 10 - 10;
  std::vector<double> posts(static_cast<size_t>(m) * m);
  GBter->StartView(pl, pb, pl + (m - 1) * 10, pb + (m - 1) * 10);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) {
      double v = 0;
      GBter->ViewZ(pl + c * 10, pb + r * 10, v);
      posts[static_cast<size_t>(r) * m + c] = v;
    }
  std::vector<double> pz(static_cast<size_t>(n) * n), ps(pz.size()), pbr(pz.size());
  auto plain = [&] {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        size_t i = static_cast<size_t>(r) * n + c;
        pz[i] = bilinear(posts, m, pl, pb, 10, left + c * mp, top - r * mp, ps[i], pbr[i]);
      }
  };
  plain();
  double dz = 0, ds = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      size_t i = static_cast<size_t>(r) * n + c;
      dz += std::fabs(a.depth->getitemi(c, r) / 1000.0 - pz[i]);
      ds += std::fabs((a.depth2->getitem(c, r) & 0xFFFF) / 100.0 - ps[i] * 180 / M_PI);
    }
  const double cells = static_cast<double>(n) * n;
  state.counters["mean_dz_m"] = dz / cells;
  state.counters["mean_dslope_deg"] = ds / cells;
  if (dz / cells > 1 || ds / cells > 1) {
    state.SkipWithError("the grid disagrees with the posts: no ratio");
    return;
  }
  // the grid's points asked of the terrain model as setMapView asks them, a row as one list,
  // and one getZ after another as it asked them before
  std::vector<double> xs(static_cast<size_t>(n)), ys(xs.size()), zs(pz.size()), ss(pz.size()), bs(pz.size());
  for (int c = 0; c < n; ++c) xs[static_cast<size_t>(c)] = left + c * mp;
  pairing(state, {{"ours",
                   [&] {
                     for (int r = 0; r < n; ++r) {
                       std::fill(ys.begin(), ys.end(), top - r * mp);
                       size_t i = static_cast<size_t>(r) * n;
                       GBter->getZs(n, xs.data(), ys.data(), zs.data() + i, ss.data() + i, bs.data() + i);
                     }
                   }},
                  {"peer", plain},
                  {"single",
                   [&] {
                     for (int r = 0; r < n; ++r)
                       for (int c = 0; c < n; ++c) {
                         size_t i = static_cast<size_t>(r) * n + c;
                         zs[i] = GBter->getZ(left + c * mp, top - r * mp, ss[i], bs[i]);
                       }
                   }},
                  // the whole grid build, with the view's tiles and the grid's packing
                  {"set_map_view", [&] { a.setMapView(&area.mapView); }}});
  benchmark::DoNotOptimize(pz.data());
  benchmark::DoNotOptimize(zs.data());
}
BENCHMARK(BM_MapGridAgainstBilinear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  GDALAllRegister();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GBter.reset();
  finalizeServices();
  return 0;
}
