// Terrain analyses of the sample terrain (10 m tiles over 50 m data, as users have them) against
// GDAL doing the same work in the same process on the same heights held in memory. GDAL is a
// benchmark reference only: this program is built when the library is present and the program
// never links it.
//
// Each pairing runs the two sides in turns (median of five rounds), checks that their answers
// agree, and only then reports "ratio" = ours / GDAL of the process's CPU time (both sides are
// single-threaded; the wall times are reported beside as "ours_wall_ms" and "gdal_wall_ms");
// a pairing whose answers disagree stops with an error instead of a ratio.
//
// - BM_SightAgainstGdalViewshed/size:5000, /size:10000 and /size:20000: lines of sight from an
//   eye 1.6 m above a valley floor to targets 0.5 m above the ground over a square of 5, 10 and
//   20 km at 10 m cells (500 × 500 to 2,000 × 2,000 cells; at 10 km the cells reach 5 km from
//   the eye along the axes), the analysis pass 1, on the sample terrain ("rough:0") and, at 5
//   and 10 km, on the rough terrain of sample_terrain.h ("rough:1", the eye at the same place
//   on it). The peer: GDALViewshedGenerate over the same heights in a MEM
//   dataset, writing a MEM dataset (edge mode, no curvature, no distance limit), the same eye
//   and target heights. Checked: the share of cells agreeing with GDAL ("agree_gdal"), and on
//   every seventh row and column with an exact ray march over the bilinear surface
//   ("agree_exact", and "flips": cells that disagree although the line of sight clears the
//   ground, or passes under it, by more than 1 m).
// - The analysis map's slope and sun shading against GDALDEMProcessing is timed in
//   bench/analysis_map.cpp (BM_MapShadingAgainstGdaldem), beside the pixel-by-pixel pass it replaced.
// - BM_HillShadingAgainstGdaldem/10 and /50: the terrain drawing's hill shading of a 20 km
//   square of the 10 m dataset and of the 60 km square of the 50 m dataset at one pixel a cell.
//   Both sides take the same w × h posts and give w × h pixels. Ours: the bitmap filled white,
//   then for each node (a post) its rates of rise from the four posts beside it and its shade
//   level, and for each pixel (a quad of one pixel) the level its triangle's corners give,
//   darkening the white; no altitude tint, no contours. The peer: GDALDEMProcessing
//   "hillshade" (light from the north-west, as ours) of the same posts held in a MEM dataset,
//   i.e. for each pixel Horn's 3 × 3 gradient and the cosine of the light's angle to one byte,
//   into a MEM dataset whose band is then read into memory. Checked: the correlation of our
//   shade with the shade our rule gives to GDAL's slope and aspect of the same posts
//   ("shade_corr"). Ours does more than the peer: it writes three bytes a pixel into a bitmap
//   it first fills white, and it shades the nodes on the data's edges, whose posts beyond the
//   data the surface makes up, where the peer leaves its edge pixels without a value. The like
//   part is measured too, in turns with the same peer: the levels of the nodes on posts alone,
//   one byte a node ("levels_ms", "levels_ratio", "nodes_on_posts").
#include "storage/r_sqlite.h"
#include "../plain_degrees.h"
#include "../process_stats.h"
#include "../sample_terrain.h"
#include "../scratch_folder.h"
#include "analysis/r_analysis.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "platform/p_files.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "terrain3d/r_TerLite_shade.h"
#include "terrain3d/r_depthBase.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {


// The pairings compare the process's CPU time (timed, bench/process_stats.h): both sides run on
// this thread alone, and on a shared machine the wall time of a few milliseconds mostly
// measures how long the thread waited for a core.
// the two sides in turn, rounds times; the medians of CPU time in milliseconds (and of wall
// time in wallMs: ours, then the peer's)
void alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& peer, double& oursMs,
               double& peerMs, double* wallMs = nullptr) {
  std::vector<double> a, b, wa, wb;
  for (int r = 0; r < rounds; ++r) {
    Timing x = timed(ours), y = timed(peer);
    a.push_back(x.cpu), wa.push_back(x.wall);
    b.push_back(y.cpu), wb.push_back(y.wall);
  }
  oursMs = median(a) * 1000;
  peerMs = median(b) * 1000;
  if (wallMs) wallMs[0] = median(wa) * 1000, wallMs[1] = median(wb) * 1000;
}
void report(benchmark::State& state, double oursMs, double peerMs, const double* wallMs = nullptr) {
  state.counters["ours_ms"] = oursMs;
  state.counters["gdal_ms"] = peerMs;
  state.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0;
  if (wallMs) state.counters["ours_wall_ms"] = wallMs[0], state.counters["gdal_wall_ms"] = wallMs[1];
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

// heights of w × h cells, row 0 northernmost, as a MEM dataset whose pixel centres are the
// cells: left and top are the centre of cell (0, 0)
GDALDatasetH memDataset(const std::vector<float>& z, int w, int h, double left, double top, double cell) {
  GDALDriverH mem = GDALGetDriverByName("MEM");
  GDALDatasetH ds = GDALCreate(mem, "", w, h, 1, GDT_Float32, nullptr);
  double gt[6] = {left - cell / 2, cell, 0, top + cell / 2, 0, -cell};
  GDALSetGeoTransform(ds, gt);
  CPLErr e = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, w, h, const_cast<float*>(z.data()), w, h,
                          GDT_Float32, 0, 0);
  (void)e;
  return ds;
}
// the band into v, which keeps its memory from one round to the next, so that the peer's side
// is not charged with fresh pages for a copy of its answer
void readBand(GDALDatasetH ds, std::vector<float>& v) {
  GDALRasterBandH b = GDALGetRasterBand(ds, 1);
  int w = GDALGetRasterBandXSize(b), h = GDALGetRasterBandYSize(b);
  v.resize(static_cast<size_t>(w) * h);
  CPLErr e = GDALRasterIO(b, GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0);
  (void)e;
}
std::vector<float> readBand(GDALDatasetH ds) {
  std::vector<float> v;
  readBand(ds, v);
  return v;
}

// an analysis engine over a square of the sample terrain, size metres a side at 10 m cells
struct Area {
  Tview mapView;
  PlainDegrees ll;
  std::unique_ptr<Tanalysis> anl;
  std::vector<float> z;   // the grid's heights in metres, row 0 northernmost
  Area(double cx, double cy, double size) {
    int n = static_cast<int>(std::lround(size / 10));
    mapView.box = TRect{0, 0, n, n};
    mapView.centrex = cx;
    mapView.centrey = cy;
    mapView.setmp(10);
    anl = std::make_unique<Tanalysis>();
    anl->setLL(&ll);
    anl->setMapView(&mapView);
    z.resize(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) z[static_cast<size_t>(r) * n + c] = anl->depth->getitemi(c, r) / 1000.0f;
  }
};

// ---------------------------------------------------------------- lines of sight

// An exact ray march over the bilinear surface of the grid, in quarter cells, from the target
// to the eye: whether the target is seen and the least signed clearance of the sight line.
bool exactSight(const Tanalysis& a, int c, int r, double& clearance) {
  int n = a.cols(), m = a.rows();
  auto z = [&](int cc, int rr) {
    return a.depth->getitemi(std::clamp(cc, 0, n - 1), std::clamp(rr, 0, m - 1)) / 1000.0;
  };
  double target = z(c, r) + 0.5, len = std::hypot(a.col0 - c, a.row0 - r);
  clearance = 1e9;
  bool seen = true;
  for (double s = 0.25; s < len; s += 0.25) {
    double t = s / len, pc = c + (a.col0 - c) * t, pr = r + (a.row0 - r) * t;
    int c0 = static_cast<int>(std::floor(pc)), r0 = static_cast<int>(std::floor(pr));
    if (c0 < 0 || r0 < 0 || c0 >= n - 1 || r0 >= m - 1) continue;
    double fc = pc - c0, fr = pr - r0;
    double g = (z(c0, r0) * (1 - fc) + z(c0 + 1, r0) * fc) * (1 - fr) +
               (z(c0, r0 + 1) * (1 - fc) + z(c0 + 1, r0 + 1) * fc) * fr;
    double gap = target + t * (a.obz - target) - g;
    if (gap < 0) seen = false;
    if (std::fabs(gap) < std::fabs(clearance)) clearance = gap;
  }
  return seen;
}

void BM_SightAgainstGdalViewshed(benchmark::State& state) {
  // (second argument: 0 the sample terrain, 1 the rough terrain, which is some 11 km across)
  if (!openTerrain(state, state.range(1))) return;
  state.SetLabel(terrainName(state.range(1)));
  const double size = static_cast<double>(state.range(0));
  // the valley floor south of the middle of the sample square
  Area area(300000, 700000, size);
  Tanalysis& a = *area.anl;
  int n = a.cols();
  // the eye on a cell of the valley floor
  a.shedx = a.view->leftx() + (n / 2) * 10.0;
  a.shedy = a.view->topy() - (n / 2 + 7) * 10.0;
  a.obH = 1.6;
  a.viewshedH = 0;
  a.useWindFarm = false;
  // A fingerprint of the masks from the timed eye and from eyes between cells, near the edges
  // and in a corner, eye and target heights varied ("mask_hash"): a faster pass must give the
  // same number as the build before it.
  uint32_t hash = 2166136261u;
  {
    const double x0 = a.shedx, y0 = a.shedy;
    struct Eye {
      double col, row, eye, target;
    };
    for (const Eye& e : {Eye{n / 2.0, n / 2.0 + 7, 1.6, 0}, Eye{n / 3.0 + 0.5, n / 4.0 + 0.25, 5, 2},
                         Eye{3, n - 5.5, 1.6, 0}, Eye{n - 1.0, 0, 30, 0}, Eye{n * 0.7 + 0.3, n * 0.6, 10, 2},
                         Eye{n / 2.0 - 0.5, n / 2.0, 2, 0}}) {
      a.shedx = a.view->leftx() + e.col * 10.0;
      a.shedy = a.view->topy() - e.row * 10.0;
      a.obH = e.eye;
      a.viewshedH = e.target;
      a.DrawViewShed(*a.view, 1);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) hash = (hash ^ static_cast<uint32_t>(a.shedDepth->getitem(c, r))) * 16777619u;
    }
    a.shedx = x0, a.shedy = y0, a.obH = 1.6, a.viewshedH = 0;
  }
  GDALDatasetH src = memDataset(area.z, n, n, a.view->leftx(), a.view->topy(), 10);
  std::vector<float> theirs;
  double oursMs = 0, peerMs = 0, wallMs[2] = {0, 0};
  for (auto _ : state)
    alternate(
        5, [&] { a.DrawViewShed(*a.view, 1); },
        [&] {
          GDALDatasetH out = GDALViewshedGenerate(GDALGetRasterBand(src, 1), "MEM", "", nullptr, a.shedx, a.shedy, 1.6,
                                                  0.5, 255, 0, 0, -1, 0, GVM_Edge, 0, nullptr, nullptr, GVOT_NORMAL,
                                                  nullptr);
          readBand(out, theirs);
          GDALClose(out);
        },
        oursMs, peerMs, wallMs);
  GDALClose(src);
  int64_t same = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) same += (a.shedDepth->getitem(c, r) > 0) == (theirs[static_cast<size_t>(r) * n + c] > 0);
  int64_t exactSame = 0, checked = 0, flips = 0;
  for (int r = 3; r < n; r += 7)
    for (int c = 3; c < n; c += 7) {
      // The eye's own cell has no line to march (the march would call it seen, with no
      // clearance at all), and the pass shows it as not seen on purpose: it sees itself but is
      // not counted. Nothing to check there. (At 10 km the eye falls on this lattice.)
      if (c == a.col0 && r == a.row0) continue;
      double clearance;
      bool seen = exactSight(a, c, r, clearance);
      bool ours = a.shedDepth->getitem(c, r) > 0;
      ++checked;
      if (seen == ours) ++exactSame;
      else if (std::fabs(clearance) > 1) ++flips;
    }
  double agreeGdal = same / (static_cast<double>(n) * n), agreeExact = static_cast<double>(exactSame) / checked;
  state.counters["agree_gdal"] = agreeGdal;
  state.counters["agree_exact"] = agreeExact;
  state.counters["flips"] = static_cast<double>(flips);
  state.counters["mask_hash"] = static_cast<double>(hash);
  std::fprintf(stderr, "lines of sight of %g m (%s terrain): %.4f agree with GDAL, %.4f with the exact march, %lld flips, masks %08x; %.1f ms, GDAL %.1f ms\n",
               size, terrainName(state.range(1)), agreeGdal, agreeExact, static_cast<long long>(flips),
               static_cast<unsigned>(hash), oursMs, peerMs);
  if (agreeGdal < 0.98 || agreeExact < 0.995 || flips > 0) {
    state.SkipWithError("the lines of sight disagree: no ratio");
    return;
  }
  report(state, oursMs, peerMs, wallMs);
}
BENCHMARK(BM_SightAgainstGdalViewshed)
    ->ArgNames({"size", "rough"})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---------------------------------------------------------------- hard shadow

// The hard shadow (pass 1) of the analysis map, 1,000 × 1,000 cells of the sample terrain, with
// the sun from the south-east at 10, 5 and 3 degrees (goal: under 0.5 s). GDAL has no shadow
// of its own to pair with: beside it runs, in turns, each cell's own march asking the terrain
// model at every sample, the straightforward pass, and the two must shade the very same cells
// ("differ" 0) before a time is reported. "ours_wall_ms" is the wall median of ours over three
// rounds, the time the user waits and the figure for the goal: the pass marches its rows on
// several threads, so "ours_ms", its CPU median, counts all of them (the march runs on this
// thread alone, "march_ms" its CPU median). "shaded" is the share of cells in shadow; "load"
// the machine's load average over the last minute when the rounds ended, which the wall time
// follows on a shared machine.
void BM_HardShadowOnTheSampleTerrain(benchmark::State& state) {
  if (!openSample(state)) return;
  Area area(300000, 700000, 10000);
  Tanalysis& a = *area.anl;
  a.sunBearing = 135;
  a.sunElevation = static_cast<double>(state.range(0));
  const int w = a.cols(), h = a.rows();
  std::vector<uint8_t> each(static_cast<size_t>(w) * h);
  double oursMs = 0, marchMs = 0, wallMs[2] = {0, 0};
  for (auto _ : state)
    alternate(
        3, [&] { a.DrawHardSun(*a.view, 1); },
        [&] {
          for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) each[static_cast<size_t>(r) * w + c] = a.inShadow(c, r);
        },
        oursMs, marchMs, wallMs);
  int64_t differ = 0, shaded = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool want = each[static_cast<size_t>(r) * w + c] != 0;
      shaded += want;
      differ += a.sunBm->isWhite(c, r) != want;
    }
  state.counters["differ"] = static_cast<double>(differ);
  state.counters["shaded"] = static_cast<double>(shaded) / (static_cast<double>(w) * h);
  state.counters["ours_ms"] = oursMs;
  state.counters["march_ms"] = marchMs;
  state.counters["ours_wall_ms"] = wallMs[0];
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
  std::fprintf(stderr, "hard shadow at %g degrees: %lld cells differ, %.1f %% shaded; %.1f ms (wall %.1f), march %.1f ms\n",
               a.sunElevation, static_cast<long long>(differ), 100.0 * shaded / (static_cast<double>(w) * h), oursMs,
               wallMs[0], marchMs);
  if (differ != 0) state.SkipWithError("the hard shadow differs from each cell's own march");
}
BENCHMARK(BM_HardShadowOnTheSampleTerrain)->Arg(10)->Arg(5)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- terrain hill shading

void BM_HillShadingAgainstGdaldem(benchmark::State& state) {
  if (!openSample(state)) return;
  const double cell = static_cast<double>(state.range(0));
  // the dataset of that cell alone in a database of its own, so that its cell sets the quads
  const std::string name = cell == 10 ? "terrain10" : "terrain50";
  const std::string single = scratchFolder("gdal-terrain") + name + ".terDb";
  {
    TterDbEdit edit(sampleTerrain());
    edit.showProgress = false;
    std::remove(single.c_str());
    edit.saveAs(name, single, 221);
  }
  TterLite2 model(single);
  model.logging = false;
  model.StartView(270000, 670000, 330000, 730000);   // loads the dataset
  TterSet* set = model.ts.empty() ? nullptr : model.ts.front().get();
  if (!set || std::fabs(set->cellsize - cell) > 1e-6) {
    state.SkipWithError("no dataset of that cell in the sample terrain");
    return;
  }
  const int w = static_cast<int>(std::lround((set->x2 - set->x1) / cell)),
            h = static_cast<int>(std::lround((set->y2 - set->y1) / cell));
  TterLiteDraw draw(&model);
  draw.logging = false;
  draw.withContours = false;
  Tbm24 bm;
  bm.setsize(w, h);
  Tview v;
  v.box = TRect{0, 0, w, h};
  v.setppmm(4);
  v.centrex = set->x1 + w * cell / 2;
  v.centrey = set->y1 + h * cell / 2;
  v.setscale(cell * 4000);   // a cell a pixel at 4 pixels a millimetre
  v.fbm24 = &bm;
  v.canvas = &bm.cv();
  // the posts at the pixel centres, as the drawing's quads read them
  std::vector<float> z(static_cast<size_t>(w) * h);
  double left, top;
  v.worldXY(left, top, 0.0, 0.0);
  model.StartView(set->x1, set->y1, set->x2, set->y2);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      double x, y, zz = 0;
      v.worldXY(x, y, c, r);
      model.ViewZ(x, y, zz);
      z[static_cast<size_t>(r) * w + c] = static_cast<float>(zz);
    }
  GDALDatasetH src = memDataset(z, w, h, left, top, cell);
  std::vector<float> shade;
  const char* args[] = {"-of", "MEM", "-az", "315", "-alt", "45", nullptr};
  GDALDEMProcessingOptions* opt = GDALDEMProcessingOptionsNew(const_cast<char**>(args), nullptr);
  double oursMs = 0, peerMs = 0, wallMs[2] = {0, 0};
  for (auto _ : state)
    alternate(
        5,
        [&] {
          bm.fillWhite();
          draw.draw(v);
        },
        [&] {
          GDALDatasetH s = GDALDEMProcessing("", src, "hillshade", nullptr, opt, nullptr);
          readBand(s, shade);
          GDALClose(s);
        },
        oursMs, peerMs, wallMs);
  // The like part alone: the levels of the nodes on posts, one byte a node, without the bitmap,
  // the data's edges (which the surface answers) or the pixels; in turns with the same peer.
  std::vector<uint8_t> levels(static_cast<size_t>(w) + 1), onPosts(levels.size());
  long nodesOnPosts = 0;
  double levelsMs = 0, peerAgainMs = 0;
  TpostRows rows(*set);
  alternate(
      5,
      [&] {
        nodesOnPosts = 0;
        for (int r = 0; r <= h; ++r) {
          rows.levels(set->x1, set->y1 + r * cell, cell, w + 1, draw.shadeIntensity, levels.data(), onPosts.data(),
                      false);
          nodesOnPosts += std::count(onPosts.begin(), onPosts.end(), 1);
        }
      },
      [&] {
        GDALDatasetH s = GDALDEMProcessing("", src, "hillshade", nullptr, opt, nullptr);
        readBand(s, shade);
        GDALClose(s);
      },
      levelsMs, peerAgainMs);
  state.counters["levels_ms"] = levelsMs;
  state.counters["levels_ratio"] = peerAgainMs > 0 ? levelsMs / peerAgainMs : 0;
  state.counters["nodes_on_posts"] = static_cast<double>(nodesOnPosts);
  GDALDEMProcessingOptionsFree(opt);
  // The check: our shade against the shade our rule gives to GDAL's slope and aspect of the
  // same posts (the two shading rules differ: ours darkens only, GDAL's lights faces too).
  const char* gradArgs[] = {"-of", "MEM", nullptr};
  GDALDEMProcessingOptions* gradOpt = GDALDEMProcessingOptionsNew(const_cast<char**>(gradArgs), nullptr);
  GDALDatasetH sl = GDALDEMProcessing("", src, "slope", nullptr, gradOpt, nullptr);
  GDALDatasetH as = GDALDEMProcessing("", src, "aspect", nullptr, gradOpt, nullptr);
  std::vector<float> slope = readBand(sl), aspect = readBand(as);
  GDALClose(sl);
  GDALClose(as);
  GDALDEMProcessingOptionsFree(gradOpt);
  GDALClose(src);
  std::vector<double> ours, theirs;
  for (int r = 2; r < h - 2; ++r)
    for (int c = 2; c < w - 2; ++c) {
      Tbgr p;
      bm.getPixel(c, r, p);
      size_t i = static_cast<size_t>(r) * w + c;
      // GDAL's aspect is the bearing the ground faces (falls towards); the gradient rises away
      double t = std::tan(slope[i] * M_PI / 180), a = aspect[i] * M_PI / 180;
      double gx = aspect[i] < 0 ? 0 : -t * std::sin(a), gy = aspect[i] < 0 ? 0 : -t * std::cos(a);
      ours.push_back(p.red + p.green + p.blue);
      theirs.push_back(-TterLiteDraw::shadeOf(gx, gy));
    }
  double sc = correlation(ours, theirs);
  state.counters["shade_corr"] = sc;
  state.counters["quad_m"] = draw.quad;
  std::fprintf(stderr, "hill shading at %g m: correlation %.4f; %.1f ms, GDAL %.1f ms\n", cell, sc, oursMs, peerMs);
  if (sc < 0.9) {
    state.SkipWithError("the hill shading disagrees: no ratio");
    return;
  }
  // SILVANTA_BENCH_RENDERS names a folder that takes the drawing, to compare the pixels of two
  // builds
  if (const char* out = std::getenv("SILVANTA_BENCH_RENDERS")) {
    std::string bytes;
    for (int y = 0; y < bm.height(); ++y) bytes.append(reinterpret_cast<const char*>(bm.rowPt(y)), bm.width() * 3);
    writeFileAtomic(std::string(out) + "/hillshade-" + name + ".bgr", bytes);
  }
  std::filesystem::remove_all(scratchFolder("gdal-terrain"));
  report(state, oursMs, peerMs, wallMs);
}
BENCHMARK(BM_HillShadingAgainstGdaldem)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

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
