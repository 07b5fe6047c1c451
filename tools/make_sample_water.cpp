// Writes the sample water database "GBwater.db" over the sample terrain: land over the
// terrain's 60 km square with a coast on its east edge, foreshore along the coast, the river
// traced along the valley floor of the terrain, and a loch on low ground. Geometry goes
// through the program's own GeoPackage writer, so the file reads exactly as a national one.
#include "platform/p_files.h"
#include "basemap/r_water.h"
#include "controls/r_base_lender.h"
#include "services/r_base_stream.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
// the terrain's coarse dataset covers this square
constexpr double west = 270000, south = 670000, east = 330000, north = 730000;

std::string fixed2(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// the coast's easting at a northing: a gentle bay and headland about 324 km east
double coastAt(double y) {
  double t = (y - south) / (north - south);
  return 324000 + 1800 * std::sin(t * 2 * pi * 1.5) + 600 * std::sin(t * 2 * pi * 5.2 + 1);
}

class TwaterWriter {
public:
  explicit TwaterWriter(const std::string& file) {
    db.setfile(file);
    for (const char* t : {"land", "bodies", "foreshore", "rivers"}) {
      std::string extra = std::string(t) == "rivers" ? ", \"code\" TEXT" : "";
      db.ExecSQL(std::string("CREATE TABLE \"") + t +
                 "\" (\"geom\" BLOB, \"x1\" DOUBLE, \"y1\" DOUBLE, \"x2\" DOUBLE, \"y2\" DOUBLE" + extra + ")");
    }
    r_settings::settings().writestring(db, "general", "type", "water");
    r_settings::settings().writestring(db, "general", "version", "1");
  }
  void add(const std::string& table, int32_t type, const TpolyXyValues& parts, const std::string& code = "") {
    TMemoryStream mem;
    loadmem(type, parts, mem, srsBritishNationalGrid);
    double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
    for (const auto& p : parts)
      for (const auto& q : p) x1 = std::min(x1, q.x), y1 = std::min(y1, q.y), x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
    std::string values = "?, " + fixed2(x1) + ", " + fixed2(y1) + ", " + fixed2(x2) + ", " + fixed2(y2);
    // the codes are this maker's own words, never outside text
    if (table == "rivers") values += ", '" + code + "'";
    db.addnewRow(table, values, &mem);
  }
  TliteDB db;
};

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  auto started = std::chrono::steady_clock::now();
  std::string out = argc > 1 ? argv[1] : "build/sample/GBwater.db";
  std::string terrain = argc > 2 ? argv[2] : "build/sample/GBterrain.terDb";
  if (!validTerLite(terrain)) {
    std::fprintf(stderr, "make_sample_water: the sample terrain %s is missing; make it first\n", terrain.c_str());
    return 1;
  }
  std::filesystem::path outPath(out);
  if (outPath.has_parent_path()) std::filesystem::create_directories(outPath.parent_path());
  std::string partial = out + ".part";
  std::filesystem::remove(partial);

  TterLite2 model(terrain);
  model.StartView(west, south, east, north);

  // ---- the river: from the west edge eastwards along the lowest ground, each step within
  // 300 m of the last so that the line follows one valley
  Txyvalues river;
  double y = 0, best = 1e9;
  for (double n = 690000; n <= 710000; n += 25) {
    double z = model.getZ(west + 200, n);
    if (z > -999 && z < best) best = z, y = n;
  }
  for (double x = west + 200; x < coastAt(y); x += 100) {
    double lowest = 1e9, at = y;
    for (double n = y - 300; n <= y + 300; n += 10) {
      double z = model.getZ(x, n);
      if (z > -999 && z < lowest) lowest = z, at = n;
    }
    y = at;
    river.push_back(xyrec{x, y});
  }
  river.push_back(xyrec{coastAt(y) + 200, y});
  if (river.size() < 10) {
    std::fprintf(stderr, "make_sample_water: no valley found in the terrain\n");
    return 1;
  }

  // ---- the loch: the lowest ground at least 4 km from the river, an ellipse of about 30 ha
  double lx = 0, ly = 0, lz = 1e9;
  for (double x = west + 3000; x < 318000; x += 250)
    for (double n = south + 3000; n < north - 3000; n += 250) {
      double d = 1e18;
      for (size_t i = 0; i < river.size(); i += 5) d = std::min(d, std::hypot(river[i].x - x, river[i].y - n));
      if (d < 4000) continue;
      double z = model.getZ(x, n);
      if (z > -999 && z < lz) lz = z, lx = x, ly = n;
    }
  Txyvalues loch;
  for (int i = 0; i <= 48; ++i) {
    double a = 2 * pi * (i % 48) / 48;
    loch.push_back(xyrec{lx + 400 * std::cos(a), ly + 240 * std::sin(a)});
  }

  {
    TwaterWriter w(partial);
    w.db.beginUpdate();
    // land: the square and a little beyond to the west, the coast on the east
    Txyvalues land{{west - 5000, south - 5000}};
    for (double n = south - 5000; n <= north + 5000; n += 250) land.push_back(xyrec{coastAt(n), n});
    land.push_back(xyrec{west - 5000, north + 5000});
    land.push_back(land.front());
    w.add("land", obPolygon, TpolyXyValues{land});
    // the foreshore: a strip 150 to 450 m wide seaward of the coast, in pieces of 5 km
    for (double n0 = south - 5000; n0 < north + 5000; n0 += 5000) {
      Txyvalues strip;
      for (double n = n0; n <= n0 + 5000; n += 250) strip.push_back(xyrec{coastAt(n), n});
      for (double n = n0 + 5000; n >= n0; n -= 250)
        strip.push_back(xyrec{coastAt(n) + 300 + 150 * std::sin(n / 1700), n});
      strip.push_back(strip.front());
      w.add("foreshore", obPolygon, TpolyXyValues{strip});
    }
    w.add("bodies", obPolygon, TpolyXyValues{loch});
    // the river in stretches of about 5 km; the last, tidal stretch is the low-water line
    size_t per = 50;
    for (size_t i = 0; i + 1 < river.size(); i += per) {
      size_t end = std::min(river.size() - 1, i + per);
      Txyvalues part(river.begin() + static_cast<long>(i), river.begin() + static_cast<long>(end) + 1);
      bool tidal = end == river.size() - 1;
      w.add("rivers", obLine, TpolyXyValues{part}, tidal ? "MLW" : "river");
    }
    w.db.endUpdate();
  }
  if (!validWaterFile(partial)) {
    std::fprintf(stderr, "make_sample_water: the file written does not read as a water database\n");
    return 1;
  }
  std::filesystem::rename(partial, out);
  double area = 0;
  for (size_t i = 0; i + 1 < loch.size(); ++i) area += loch[i].x * loch[i + 1].y - loch[i + 1].x * loch[i].y;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: river %zu points, loch %.1f ha at %.0f %.0f (%.1f m), written in %.1f s\n", out.c_str(),
              river.size(), std::fabs(area) / 2 / 10000, lx, ly, lz, seconds);
  return 0;
}
