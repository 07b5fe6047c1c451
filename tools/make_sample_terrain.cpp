// Writes the sample national terrain database "GBterrain.terDb": synthetic hills and a river
// valley around easting 300000, northing 700000 of the British National Grid, as a 10 m
// dataset over 20 km × 20 km and a 50 m dataset over 60 km × 60 km. The heights come from a
// fixed formula (no randomness), go through ".ter" tile files and into the database through
// the program's own importer, and are read back through the terrain model as a check.
//
//   make_sample_terrain [output file]      (default: build/sample/GBterrain.terDb)
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "controls/r_base_lender.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// ---- the landscape

// a smooth lattice noise in -1..1 from an integer hash, repeatable on every machine
double lattice(int64_t i, int64_t j, uint32_t seed) {
  uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^
               (static_cast<uint64_t>(seed) << 32);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
}

double valueNoise(double x, double y, double wavelength, uint32_t seed) {
  double u = x / wavelength, v = y / wavelength;
  double fi = std::floor(u), fj = std::floor(v);
  double fx = u - fi, fy = v - fj;
  auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  double sx = fade(fx), sy = fade(fy);
  int64_t i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
  double a = lattice(i, j, seed), b = lattice(i + 1, j, seed), c = lattice(i, j + 1, seed),
         d = lattice(i + 1, j + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

struct Hill {
  double x, y, height, along, across, angle;   // radii in metres along and across its axis
};
// summits between 300 and 600 m, elongated into ridges, all well away from the river
const Hill hills[] = {
    {295400, 704600, 470, 3200, 1700, 0.6},  {304800, 706200, 390, 2600, 1500, -0.4},
    {297600, 694000, 330, 2400, 1300, 1.2},  {306300, 694800, 300, 2800, 1600, 0.2},
    {301200, 708600, 230, 2200, 1200, -1.0}, {289000, 712000, 350, 3000, 2000, 0.9},
    {313000, 688000, 320, 3400, 1900, -0.7},
};

// the river's course: meandering eastwards through the middle of the square
double riverY(double x) {
  return 700000 + 900 * std::sin((x - 270000) / 3100.0) + 350 * std::sin((x - 270000) / 1300.0 + 1.3);
}

double height(double x, double y) {
  double z = 45 + 20 * std::sin((x - 280000) / 5200.0) * std::cos((y - 690000) / 6100.0);
  double upland = 0;
  for (const Hill& h : hills) {
    double dx = x - h.x, dy = y - h.y;
    double c = std::cos(h.angle), s = std::sin(h.angle);
    double a = (dx * c + dy * s) / h.along, b = (-dx * s + dy * c) / h.across;
    double bump = std::exp(-(a * a + b * b));
    z += h.height * bump;
    // spurs and gullies running down the flanks
    double spur = std::cos(6 * std::atan2(dy, dx) + 2.5 * valueNoise(x, y, 1500, 9));
    z += 0.5 * h.height * bump * (1 - bump) * 0.45 * spur;
    upland += bump;
  }
  upland = std::min(upland, 1.0);
  // rough ground everywhere, rougher higher up
  double rough = 0.5 + upland;
  z += 22 * valueNoise(x, y, 1700, 1) + rough * (10 * valueNoise(x, y, 760, 2) + 5 * valueNoise(x, y, 330, 3) +
                                                  2 * valueNoise(x, y, 140, 4) + 0.6 * valueNoise(x, y, 60, 5));
  // the valley: a flood plain a few metres above sea level, falling to the east, with sides
  // that steepen away from the river
  double floor = 9 - 8 * (x - 270000) / 60000.0;
  double d = (y - riverY(x)) / 900.0;
  double v = std::exp(-d * d * d * d);
  z = floor + (z - floor) * (1 - v);
  return std::max(z, 0.3);
}

// ---- tiles

bool writeTiles(const std::string& folder, const std::string& prefix, double x0, double y0, double cell,
                int tilesAcross, int cellsPerTile, TStringList& files) {
  int nodes = cellsPerTile + 1;   // tiles share their edge nodes
  for (int ty = 0; ty < tilesAcross; ++ty)
    for (int tx = 0; tx < tilesAcross; ++tx) {
      double tx0 = x0 + tx * cellsPerTile * cell, ty0 = y0 + ty * cellsPerTile * cell;
      std::string name = folder + prefix + std::to_string(static_cast<int64_t>(tx0 / 1000)) + "_" +
                         std::to_string(static_cast<int64_t>(ty0 / 1000)) + ".ter";
      TTerWrite w(name, nodes, nodes, tx0, ty0, cell);
      if (!w.ok()) return false;
      for (int r = 0; r < nodes; ++r)
        for (int c = 0; c < nodes; ++c) w.setZ(c, r, height(tx0 + c * cell, ty0 + r * cell));
      files.add(name);
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  auto started = std::chrono::steady_clock::now();
  std::string out = argc > 1 ? argv[1] : "build/sample/GBterrain.terDb";
  std::filesystem::path outPath(out);
  if (outPath.has_parent_path()) std::filesystem::create_directories(outPath.parent_path());
  std::filesystem::path work = std::filesystem::path(out + ".tiles");
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  std::string folder = work.string() + "/";
  std::string partial = out + ".part";
  std::filesystem::remove(partial);

  bool ok = true;
  {
    TterDbEdit edit(partial);
    edit.showProgress = false;
    TStringList fine, coarse;
    // 10 m: 20 km square from (290000, 690000), 4 × 4 tiles of 5 km
    ok = writeTiles(folder, "sk10_", 290000, 690000, 10, 4, 500, fine) &&
         // 50 m: 60 km square from (270000, 670000), 6 × 6 tiles of 10 km
         writeTiles(folder, "sk50_", 270000, 670000, 50, 6, 200, coarse);
    ok = ok && edit.add("terrain50", coarse) >= 0 && edit.add("terrain10", fine) >= 0;
  }
  std::filesystem::remove_all(work);
  if (!ok) {
    std::fprintf(stderr, "make_sample_terrain: the tiles could not be written or imported\n");
    std::filesystem::remove(partial);
    return 1;
  }

  // the check: heights read back through the terrain model equal the formula at the nodes
  int bad = 0;
  double lo = 1e9, hi = -1e9;
  {
    TterLite2 model(partial);
    model.StartView(290000, 690000, 310000, 710000);
    for (int r = 5; r < 2000; r += 37)
      for (int c = 5; c < 2000; c += 41) {
        double x = 290000 + c * 10.0, y = 690000 + r * 10.0;
        double z = model.getZ(x, y);
        // the tiles hold 32-bit floats, the database millimetres
        double want = std::nearbyint(static_cast<double>(static_cast<float>(height(x, y))) * 1000) / 1000;
        if (std::fabs(z - want) > 0.0005) {
          ++bad;
          std::fprintf(stderr, "  at %.0f %.0f: %.3f instead of %.3f\n", x, y, z, want);
        }
        lo = std::min(lo, z);
        hi = std::max(hi, z);
      }
    if (model.ts.size() != 2 || model.cellSize() != 50) ++bad;
  }
  if (bad) {
    std::fprintf(stderr, "make_sample_terrain: %d heights did not read back\n", bad);
    std::filesystem::remove(partial);
    return 1;
  }
  std::filesystem::rename(partial, out);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: heights %.1f to %.1f m, written in %.1f s\n", out.c_str(), lo, hi, seconds);
  return 0;
}
