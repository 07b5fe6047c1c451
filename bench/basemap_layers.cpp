// Base-map drawing speed: the default base map (water, the national open map from a seeded
// cache, terrain) drawn layer by layer into a 1920 × 1080 view at 1:25,000; and a layer of
// 100,000 polygons with labels beside the platform canvas's plain fill of the same rings, and
// beside the canvas drawing all the layer draws (fills, outlines, captions) with the painter's
// own text drawing.
// The sample water and terrain databases come from build/sample (run.sh makes them); the
// benchmarks that need them are skipped without.
#include "basemap/r_Http.h"
#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "basemap/r_water.h"
#include "controls/r_base_lender.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_textruns.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

std::string folder() { return scratchFolder("layers"); }

std::string sampleFile(const std::string& name) {
  for (const char* dir : {"sample/", "build/sample/", "../build/sample/"})
    if (fileExists(std::string(dir) + name)) return std::filesystem::absolute(std::string(dir) + name).string();
  return "";
}

struct View {
  Tbm24 bm;
  Tview v;
  View() {
    bm.setsize(1920, 1080);
    bm.fillAll(Tbgr{255, 255, 255});
    v.fbm24 = &bm;
    v.canvas = &bm.cv();
    v.box = TRect{0, 0, 1920, 1080};
    v.centrex = 300000;
    v.centrey = 700000;
    v.setppmm(4);
    v.setscale(25000);
  }
};

void drawLayer(benchmark::State& state, int type, const std::string& params) {
  TbaseMapSet layer;
  layer.setFormat(type);
  layer.setParams(params);
  TbaseMapDraw d;
  d.latLong().acceptNonOSTN = true;
  d.setBmr(layer.bmr.get());
  View view;
  for (auto _ : state) d.Draw(view.v);
}

void BM_DefaultBaseMap_Water(benchmark::State& state) {
  if (!GBwater) return state.SkipWithError("no sample water database");
  drawLayer(state, 1, "type=1\rdrop out=50000\ropacity=70\rsource=" + GBwater->filename());
}
BENCHMARK(BM_DefaultBaseMap_Water)->Unit(benchmark::kMillisecond);

void BM_DefaultBaseMap_OpenMap(benchmark::State& state) {
  // every tile of the view in the cache beforehand; the service lies at 127.0.0.1
  View view;
  TosWmtsDB& client = *webTilesMan().OpenMap();
  TStringList need;
  client.DownloadCheck(view.v, need);
  TDIBSection tile(256, 256);
  tile.fill(RGB(230, 225, 210));
  std::string png;
  encodeImageToBytes(tile, "png", png);
  TMemoryStream mem;
  mem.write(png.data(), static_cast<int64_t>(png.size()));
  std::string table = std::to_string(client.zoomLevel);
  client.database().ExecSQL("CREATE TABLE IF NOT EXISTS \"" + table +
                            "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
  for (const auto& [c, r] : client.tiles)
    client.database().ExecSQL("INSERT INTO \"" + table + "\" (col, row, date, tile) VALUES (" + std::to_string(c) +
                                  ", " + std::to_string(r) + ", " + std::to_string(julianDayNow()) + ", ?)",
                              &mem);
  state.counters["tiles"] = static_cast<double>(client.tiles.size());
  drawLayer(state, 51, "type=51\ropacity=65");
}
BENCHMARK(BM_DefaultBaseMap_OpenMap)->Unit(benchmark::kMillisecond);

void BM_DefaultBaseMap_Terrain(benchmark::State& state) {
  if (!GBter) return state.SkipWithError("no sample terrain database");
  drawLayer(state, 6, "type=6\rcolour=128\rdrop out=100000\ropacity=0\raltitude colours=70");
}
BENCHMARK(BM_DefaultBaseMap_Terrain)->Unit(benchmark::kMillisecond);

// ---- 100,000 polygons: small irregular pentagons over the view, each with a caption
std::unique_ptr<TgobArray> polygons(const View& view) {
  auto g = std::make_unique<TgobArray>();
  double left = view.v.leftx(), bottom = view.v.bottomy();
  double w = view.v.rightx() - left, h = view.v.topy() - bottom;
  int cols = 420, rows = 239;   // 100,380 cells
  double cw = w / cols, ch = h / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double x = left + (c + 0.5) * cw, y = bottom + (r + 0.5) * ch;
      Txyvalues ring;
      for (int k = 0; k <= 5; ++k) {
        double a = 2 * M_PI * (k % 5) / 5 + 0.3 * ((r * 7 + c * 3) % 5);
        ring.push_back(xyrec{x + 0.42 * cw * std::cos(a), y + 0.42 * ch * std::sin(a)});
      }
      int i = g->add(obPolygon, TpolyXyValues{ring});
      Tgob* gob = g->item(i);
      gob->fcaption = std::to_string(i % 100);
      gob->updateBounds();
    }
  g->updateBounds();
  return g;
}

void BM_Polygons100k_LayerWithLabels(benchmark::State& state) {
  View view;
  // the layer reads its objects from a drawing file, as every vector layer does; the first
  // drawing (reading the file) is left out of the timing
  const std::string file = folder() + "polygons.dra";
  if (!SaveVectorFile(*polygons(view), file)) return state.SkipWithError("cannot write the drawing file");
  r_VecDraw4::TvecDraw4 vd;
  vd.setFilename(file);
  r_VecDraw4::TstyleOpt opt(6);
  opt.fillcolour = RGB(180, 220, 160);
  opt.linewidthmm = 0.1;
  opt.labelSizemm = 1.2;
  opt.labelContent->add("default caption");
  vd.polyOpt = &opt;
  vd.Draw(view.v);
  for (auto _ : state) vd.Draw(view.v);
  state.counters["polygons"] = vd.files[0]->g->count();
}
BENCHMARK(BM_Polygons100k_LayerWithLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Polygons100k_CanvasFill(benchmark::State& state) {
  View view;
  auto g = polygons(view);
  std::vector<Tpoints> rings;
  for (int i = 0; i < g->count(); ++i) {
    Tpoints pts;
    TiList parts;
    if (view.v.screenXY(g->item(i)->xy, pts, parts)) rings.push_back(std::move(pts));
  }
  TCanvas& c = view.bm.cv();
  c.brush.color = RGB(180, 220, 160);
  c.pen.style = TPenStyle::psClear;
  for (auto _ : state)
    for (const Tpoints& r : rings) c.polygon(r.data(), static_cast<int>(r.size()));
  state.counters["polygons"] = static_cast<double>(rings.size());
}
BENCHMARK(BM_Polygons100k_CanvasFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The fair reference for the labelled layer: the same rings filled and outlined as the layer
// outlines them (a 1-pixel pen, each ring closed), and each polygon's caption drawn centred on
// its seed in the font the layer's labels take, every text handed to the painter to shape and
// draw.
void BM_Polygons100k_CanvasFillOutlineText(benchmark::State& state) {
  View view;
  auto g = polygons(view);
  struct Shape {
    Tpoints ring;
    TPoint at;
    std::string text;
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < g->count(); ++i) {
    Tgob* gob = g->item(i);
    Shape s;
    TiList parts;
    if (!view.v.screenXY(gob->xy, s.ring, parts)) continue;
    if (!(s.ring.front() == s.ring.back())) s.ring.push_back(s.ring.front());
    g->getseed(*gob);
    int32_t x, y;
    view.v.screenXY(gob->seedx, gob->seedy, x, y);
    s.at = TPoint{x, y};
    s.text = gob->fcaption;
    shapes.push_back(std::move(s));
  }
  TCanvas& c = view.bm.cv();
  if (!fontman) fontman = std::make_unique<TfontMan>();
  c.font.name = "Arial";
  c.font.color = 0;
  const int sizePx = std::abs(fontman->fontHeight(c, "Arial", view.v.ppmm(), 1.2));
  c.font.height = fontman->fontHeight(c, sizePx);
  const int down = static_cast<int>(std::nearbyint(fontman->VisualFontHeight(c))) - sizePx / 2;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER | TA_BASELINE);
  keepTextRuns(false);
  for (auto _ : state)
    for (const Shape& s : shapes) {
      c.brush.color = RGB(180, 220, 160);
      c.pen.style = TPenStyle::psClear;
      c.polygon(s.ring.data(), static_cast<int>(s.ring.size()));
      c.pen.style = TPenStyle::psSolid;
      c.pen.color = 0;
      c.pen.width = 1;
      c.polyline(s.ring.data(), static_cast<int>(s.ring.size()));
      c.textOut(s.at.x, s.at.y + down, s.text);
    }
  keepTextRuns(true);
  state.counters["polygons"] = static_cast<double>(shapes.size());
  state.counters["font px"] = sizePx;
}
BENCHMARK(BM_Polygons100k_CanvasFillOutlineText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  forceDirectories(folder());
  os = std::make_unique<Tos>();
  os->setTempDir(folder() + "temp/");
  os->setconfig(folder() + "config/");
  forcedDir = folder() + "tiles/";
  settings().writestring("services", "map host", "http://127.0.0.1:9");
  std::string water = sampleFile("GBwater.db"), terrain = sampleFile("GBterrain.terDb");
  if (!water.empty()) GBwater = std::make_unique<TwaterGB>(water);
  if (!terrain.empty()) {
    getCommonData().setFile(6, terrain);
    GBter = std::make_unique<TterLite2>(terrain);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GBwater.reset();
  GBter.reset();
  commonData.reset();
  recent2.reset();
  r_VecDraw4::releaseObDraw();
  releaseWebTiles();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
