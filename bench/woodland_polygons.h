// The woodland the shapefile benchmarks read and write: 100,000 polygons of 30 to 60
// vertices over 100 km by 100 km of national grid, one every 316 m, a hole in every tenth,
// six attribute columns (two texts, two integers, two decimals).
#pragma once
#include "vector/r_Dra.h"

#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace woodland {

constexpr int objects = 100000;

inline void fill(TgobArray& g) {
  g.clear();
  g.addColumn("species", "", 1);
  g.addColumn("planted", "0", 3);
  g.addColumn("area_ha", "0", 6);
  g.addColumn("owner", "", 1);
  g.addColumn("stems", "0", 3);
  g.addColumn("yield", "0", 6);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> count(30, 60);
  for (int i = 0; i < objects; ++i) {
    const double cx = 400000 + (i % 316) * 316.0, cy = 200000 + (i / 316) * 316.0;
    const int n = count(rng);
    TpolyXyValues rings(1);
    for (int k = 0; k < n - 1; ++k) {
      const double a = -2 * M_PI * k / (n - 1);
      rings[0].push_back(xyrec{cx + 100 * std::cos(a), cy + 100 * std::sin(a)});
    }
    rings[0].push_back(rings[0][0]);
    if (i % 10 == 0) {
      Txyvalues hole;
      for (int k = 0; k < 12; ++k) {
        const double a = 2 * M_PI * k / 12;
        hole.push_back(xyrec{cx + 30 * std::cos(a), cy + 30 * std::sin(a)});
      }
      hole.push_back(hole[0]);
      rings.push_back(std::move(hole));
    }
    int at = g.add(-1, obPolygon, std::move(rings));
    Tgob* o = g.slot(at);
    o->fcaption = "compartment " + std::to_string(i);
    TgobValues& d = o->getDataList();
    d.clear();
    d.add(i % 2 ? "Sitka spruce" : "Scots pine");
    d.add(std::to_string(1990 + i % 30));
    d.add("3.14");
    d.add("Forestry estate " + std::to_string(i % 50));
    d.add(std::to_string(100 + i % 900));
    d.add("12.5");
  }
}

}  // namespace woodland
