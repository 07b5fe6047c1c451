// Network, tile and image-file speed: a 50 MB download from a loopback server beside the curl
// command; a 1920 × 1080 national-grid view drawn from about 150 cached web tiles in both
// qualities beside plain affine copies of the same tiles; and a view-sized extract of a
// 20,000 × 20,000 TIFF, with the growth of the process's peak memory.
#include "../tests/basemap/loopback_server.h"
#include "basemap/r_Http.h"
#include "basemap/r_download.h"
#include "controls/r_base_lender.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_plgblt.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::string folder() { return scratchFolder("basemap"); }

// ---------------------------------------------------------------- download

std::string& body50() {
  static std::string b = [] {
    std::string s(50 * 1024 * 1024, '\0');
    // The values climb by one and now and then by two: i = 42 gives 5502 >> 7 = 42, i = 43 gives
    // 5633 >> 7 = 44. The cast keeps the low eight bits.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131) >> 7);
    return s;
  }();
  return b;
}

// One server for both download benchmarks; it answers any path with the same body.
TloopbackServer& server() {
  static TloopbackServer s([](TloopbackConnection& c) { c.reply(200, body50()); });
  return s;
}

void BM_Download50MB_Program(benchmark::State& state) {
  // Makes the server ahead of the loop, so that its start is not timed.
  server();
  std::string target = folder() + "program.bin";
  for (auto _ : state) {
    Tdownload d;
    if (!d.getfile(server().url("/big"), target)) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body50().size()));
}
BENCHMARK(BM_Download50MB_Program)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Download50MB_CurlCommand(benchmark::State& state) {
  server();
  std::string target = folder() + "curl.bin";
  // std::system goes through a shell, so each pass also pays for starting the shell and curl.
  std::string cmd = "curl -s -o '" + target + "' '" + server().url("/big") + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body50().size()));
}
BENCHMARK(BM_Download50MB_CurlCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- tiles

struct TileScene {
  std::unique_ptr<TwebTilesDb> src;
  TlatLong2 grid;
  Tbm24 bm;
  Tview view;
  int tiles = 0;
  TileScene() {
    forcedDir = folder() + "tiles/";
    // The address is on this machine, so no public tile service is asked; the pictures come from
    // the rows inserted below.
    src = std::make_unique<TwebTilesDb>("bench", "http://127.0.0.1:9/{z}/{x}/{y}.jpg", 19);
    grid.acceptNonOSTN = true;
    bm.setsize(1920, 1080);
    // The view borrows bm and its canvas, so the scene must stay where it was built; scene() holds
    // it as a static.
    view.fbm24 = &bm;
    view.canvas = &bm.cv();
    view.box = TRect{0, 0, 1920, 1080};
    view.centrex = 400000;
    view.centrey = 300000;
    // the metres per pixel and zoom whose tile range comes nearest 150 tiles
    double best = 30;
    // A count of 0 is 150 away from the goal, so the first candidate to win has 1 to 299 tiles. On
    // a tie the earlier one stays.
    int bestZoom = 0, bestCount = 0;
    src->lockZoomLevel = true;
    for (double mp = 5; mp <= 80; mp *= 1.02)
      for (int z = 8; z <= 14; ++z) {
        view.setmp(mp);
        src->setZoom(z);
        // drawn at most twice enlarged and at most halved
        double tileMetres = 2 * TwebTilesDb::w / (1 << z) * 0.62;
        // Compares the metres in one tile pixel with those in one screen pixel: at mp = 10, tile
        // pixels of 5 to 20 metres pass.
        if (tileMetres / 256 > 2 * mp || tileMetres / 256 < mp / 2) continue;
        TStringList l;
        src->DownloadCheck(view, l, grid);
        if (std::abs(l.count() - 150) < std::abs(bestCount - 150)) {
          best = mp;
          bestZoom = z;
          bestCount = l.count();
        }
      }
    // The search leaves the view and the source at the last pair tried, so the best pair is set
    // again before the final list is taken.
    view.setmp(best);
    src->setZoom(bestZoom);
    TStringList lines;
    src->DownloadCheck(view, lines, grid);
    tiles = lines.count();
    TDIBSection tile(256, 256);
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) tile.setPixel(c, r, RGB(c, r, (c ^ r) & 255));
    encodeImage(tile, folder() + "tile.jpg", "jpg");
    TMemoryStream mem;
    mem.loadFromFile(folder() + "tile.jpg");
    for (int i = 0; i < lines.count(); ++i) {
      // Each call takes the next field off the front of line, so the order of the three matters:
      // "10,505,340" gives zoom 10, column 505, row 340. The copy leaves lines[i] whole.
      std::string line = lines[i];
      std::string z = Tos::GetnextEx(line, ','), c = Tos::GetnextEx(line, ','), r = Tos::GetnextEx(line, ',');
      // Rewound for each row: a stream already read to its end would have nothing left for the
      // next insert.
      mem.position = 0;
      // The table is named after the zoom level and has to exist by now, as nothing here creates
      // it.
      src->database().ExecSQL("INSERT INTO \"" + z + "\" (col, row, date, tile) VALUES (" + c + ", " + r + ", " +
                                  std::to_string(src->day) + ", ?)",
                              &mem);
    }
  }
};

TileScene& scene() {
  static TileScene s;
  return s;
}

void drawTiles(benchmark::State& state, bool hq) {
  TileScene& s = scene();
  // Set on every call, because the source is shared and keeps the quality of the benchmark before.
  s.src->highQuality = hq;
  for (auto _ : state) s.src->Draw(s.view, s.grid);
  state.counters["tiles"] = s.tiles;
}
void BM_View150Tiles_Normal(benchmark::State& state) { drawTiles(state, false); }
void BM_View150Tiles_HighQuality(benchmark::State& state) { drawTiles(state, true); }
BENCHMARK(BM_View150Tiles_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View150Tiles_HighQuality)->Unit(benchmark::kMillisecond);

// the same tiles decoded from the cache and copied as one parallelogram each, unclipped
void BM_View150Tiles_PlainAffine(benchmark::State& state) {
  TileScene& s = scene();
  TDIBSection tile;
  TMemoryStream mem;
  int32_t z = s.src->zoomLevel();
  for (auto _ : state) {
    std::string zs = std::to_string(z);
    TSQLiteStmt st = s.src->database().start("SELECT col, row FROM \"" + zs + "\"");
    // The cells are gathered and the statement finished before getTileMem reads the same database,
    // so no query stays open during the drawing.
    std::vector<std::pair<int, int>> cells;
    while (st && s.src->database().getnext(st))
      cells.emplace_back(s.src->database().getint(st, 0), s.src->database().getint(st, 1));
    s.src->database().finish(st);
    for (auto [c, r] : cells) {
      if (!s.src->getTileMem(z, c, r, mem)) continue;
      decodeImage(mem.memory(), static_cast<size_t>(mem.size()), tile);
      double x[4], y[4];
      if (!s.src->tileScreenCorners(s.view, s.grid, c, r, x, y)) continue;
      // Corner 2 is left out, since three corners fix a parallelogram: (0,0), (300,10) and
      // (-5,290) put the fourth at (295,300).
      TPoint p[3] = {{int(std::lround(x[0])), int(std::lround(y[0]))}, {int(std::lround(x[1])), int(std::lround(y[1]))},
                     {int(std::lround(x[3])), int(std::lround(y[3]))}};
      plgBlt(s.bm.cv(), p, tile, TRect{0, 0, 256, 256}, true);
    }
  }
  state.counters["tiles"] = s.tiles;
}
BENCHMARK(BM_View150Tiles_PlainAffine)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- large TIFF

// An uncompressed RGB TIFF of 20,000 × 20,000 pixels in strips of 16 rows, written row by row.
std::string bigTiff() {
  static std::string f = [] {
    std::string name = folder() + "big.tif";
    const uint32_t W = 20000, H = 20000, RPS = 16, strips = (H + RPS - 1) / RPS;
    std::ofstream out(name, std::ios::binary);
    // Both helpers write in the machine's own byte order, which must be little-endian to agree
    // with the "II" mark.
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    // The file is written straight through without seeking, so these offsets must match the order
    // of the writes: after = 8 + 2 + 120 + 4 = 134, offsets = 140, counts = 140 + 4 * 1250 = 5140,
    // data = 10140.
    const uint32_t entries = 10, ifd = 8, after = ifd + 2 + 12 * entries + 4;
    const uint32_t offsets = after + 6, counts = offsets + 4 * strips, data = counts + 4 * strips;
    out.write("II", 2);
    u16(42);
    u32(ifd);
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
      u16(tag);
      u16(type);
      u32(count);
      u32(value);
    };
    entry(256, 4, 1, W);
    entry(257, 4, 1, H);
    // Three 16-bit values take six bytes and do not fit the entry's four, so it holds the offset
    // where the three 8s are written.
    entry(258, 3, 3, after);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, strips, offsets);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, RPS);
    entry(279, 4, strips, counts);
    entry(284, 3, 1, 1);
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    // A full strip is 16 * 60000 = 960000 bytes, so strip 1 starts at 970140. The whole file is
    // about 1.2 GB, within reach of 32-bit offsets.
    for (uint32_t s = 0; s < strips; ++s) u32(data + s * RPS * W * 3);
    for (uint32_t s = 0; s < strips; ++s) u32(std::min(RPS, H - s * RPS) * W * 3);
    // One row is held at a time, so making the file hardly adds to the peak memory measured later.
    std::vector<char> row(W * 3);
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        row[3 * x] = static_cast<char>(x);
        row[3 * x + 1] = static_cast<char>(y);
        row[3 * x + 2] = static_cast<char>(x + y);
      }
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return name;
  }();
  return f;
}

// The highest resident size so far, in kilobytes on Linux. It never falls, so growth shows only
// above the earlier peak.
long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Run alone (--benchmark_filter=Tiff) for a clean figure: the peak includes what ran before.
void BM_TiffViewExtract(benchmark::State& state) {
  std::string f = bigTiff();
  // Taken after the file is written and before it is opened: opening counts towards the growth,
  // writing does not.
  long before = peakKb();
  Twic w(f);
  int i = 0;
  for (auto _ : state) {
    // The window moves through 35 places before it repeats, so no pass asks for the same extract
    // as the one before: i = 8 gives left 9050, top 9150.
    int left = 9000 + (i % 7) * 50, top = 9000 + (i % 5) * 50;
    ++i;
    if (!w.getBuf(left, top, left + 1920, top + 1080)) state.SkipWithError("extract failed");
  }
  state.counters["peakGrowthMB"] = (peakKb() - before) / 1024.0;
  state.counters["peakMB"] = peakKb() / 1024.0;
  state.counters["fileMB"] = static_cast<double>(fileSize(f)) / (1024 * 1024);
}
BENCHMARK(BM_TiffViewExtract)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  // The folder has to be there before the benchmarks write their downloads, tiles and TIFF into
  // it.
  forceDirectories(folder());
  os = std::make_unique<Tos>();
  os->setTempDir(folder() + "temp/");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The shared tile and image holders are released while the services and the application still
  // exist.
  releaseWebTiles();
  releaseWicBase();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
