// Writes a small sample forest inventory over the sample terrain: a polygon shapefile
// "nfi.shp" whose attribute columns CATEGORY and IFT_IOA carry the inventory's words, and a
// line shapefile "nf_roads.shp" of forest tracks through the woods. Woods of every forest
// type, open ground and felled land are laid out on a 1 km grid around the sample viewpoint
// near easting 299000, northing 700000, leaving the sample project's compartments and the
// ground at the observer clear. Both files go through the program's own shapefile writer, and
// a fixed random sequence makes the same files every run (see README-inventory.md).
//
//   make_sample_inventory [output folder]     (default: build/sample/inventory)
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
// the grid of candidate woods
constexpr double west = 290000, south = 691000, cell = 1000;
constexpr int cellsAcross = 18, cellsUp = 18;
// kept clear: the sample project's compartments, and the ground around the Panorama's observer
constexpr double projectW = 297400, projectE = 300000, projectS = 699300, projectN = 701100;
constexpr double observerX = 299000, observerY = 699713, observerClear = 400;

// a fixed sequence, the same on every machine
struct Sequence {
  uint32_t state = 20260;
  double next() {
    state = state * 1664525u + 1013904223u;
    return state / 4294967296.0;
  }
};

struct Kind {
  const char* category;
  const char* type;
  double share;   // of the woods laid out
};
// mostly conifer and broadleaved woodland, with every other type and some open ground
constexpr Kind kinds[] = {
    {"Woodland", "Conifer", 0.32},
    {"Woodland", "Broadleaved", 0.18},
    {"Woodland", "Mixed mainly conifer", 0.10},
    {"Woodland", "Mixed mainly broadleaved", 0.10},
    {"Woodland", "Young trees", 0.08},
    {"Woodland", "Assumed woodland", 0.06},
    {"Woodland", "Felled", 0.06},
    {"Non woodland", "Grassland", 0.06},
    {"Non woodland", "Felled", 0.04},
};

const Kind& pick(double r) {
  for (const Kind& k : kinds) {
    if (r < k.share) return k;
    r -= k.share;
  }
  return kinds[0];
}

bool clear(double x, double y, double radius) {
  if (x + radius > projectW && x - radius < projectE && y + radius > projectS && y - radius < projectN) return false;
  return std::hypot(x - observerX, y - observerY) > observerClear + radius;
}

// an irregular closed ring of nine corners around a centre
Txyvalues ring(Sequence& s, double cx, double cy, double radius) {
  Txyvalues r;
  const double turn = s.next() * 2 * pi;
  for (int i = 0; i < 9; ++i) {
    const double a = turn + i * 2 * pi / 9;
    const double d = radius * (0.65 + 0.35 * s.next());
    r.push_back({std::round(cx + d * std::sin(a)), std::round(cy + d * std::cos(a))});
  }
  r.push_back(r.front());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  std::string folder = argc > 1 ? argv[1] : "build/sample/inventory";
  folder = includeTrailingSlash(folder);
  if (!forceDirectories(folder)) {
    std::fprintf(stderr, "cannot make the folder %s\n", folder.c_str());
    return 1;
  }
  os = std::make_unique<Tos>();
  Sequence s;

  TgobArray woods;
  woods.addColumn("CATEGORY", "", ftString);
  woods.addColumn("IFT_IOA", "", ftString);
  int count = 0;
  for (int j = 0; j < cellsUp; ++j)
    for (int i = 0; i < cellsAcross; ++i) {
      // about half the squares hold a wood, placed and sized at random within them
      const bool wood = s.next() < 0.55;
      const double cx = west + (i + 0.2 + 0.6 * s.next()) * cell, cy = south + (j + 0.2 + 0.6 * s.next()) * cell;
      const double radius = 160 + 220 * s.next();
      const Kind& k = pick(s.next());
      if (!wood || !clear(cx, cy, radius)) continue;
      Tgob* ob = woods.getItem(woods.add(obPolygon, TpolyXyValues{ring(s, cx, cy, radius)}));
      ob->setdata("CATEGORY", k.category);
      ob->setdata("IFT_IOA", k.type);
      ++count;
    }

  // tracks: gently winding lines across the grid, west to east and south to north
  TgobArray roads;
  roads.addColumn("NAME", "", ftString);
  for (int t = 0; t < 6; ++t) {
    Txyvalues line;
    const bool eastward = t % 2 == 0;
    const double base = (eastward ? south : west) + (2 + 3 * t) * cell;
    const double phase = s.next() * 2 * pi;
    for (int k = 0; k <= 36; ++k) {
      const double along = (eastward ? west : south) + k * cell / 2;
      const double off = base + 220 * std::sin(phase + k * 0.45);
      line.push_back(eastward ? xyrec{along, std::round(off)} : xyrec{std::round(off), along});
    }
    Tgob* ob = roads.getItem(roads.add(obLine, TpolyXyValues{line}));
    ob->setdata("NAME", "track " + std::to_string(t + 1));
  }

  const bool ok = SaveVectorFile(woods, 27700, folder + "nfi.shp") && SaveVectorFile(roads, 27700, folder + "nf_roads.shp");
  finalizeServices();
  if (!ok) {
    std::fprintf(stderr, "the inventory could not be written into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%d inventory polygons and 6 tracks written into %s\n", count, folder.c_str());
  return 0;
}
