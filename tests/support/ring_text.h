// Outlines as text that tests compare: every digit of a number, and a ring from its least
// vertex in the direction whose next vertex is the lesser, since storage may keep a ring the
// other way round or from another vertex, which is the same outline.
#pragma once
#include "geometry/r_base_coords.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string exactNumber(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

inline std::string ringText(const Txyvalues& ring) {
  std::vector<std::string> v;
  for (const xyrec& p : ring) v.push_back(exactNumber(p.x) + "," + exactNumber(p.y));
  if (v.size() > 1 && v.front() == v.back()) v.pop_back();
  if (v.empty()) return "";
  const size_t n = v.size();
  std::string best;
  for (size_t start = 0; start < n; ++start)
    for (int dir : {1, -1}) {
      std::string t;
      for (size_t k = 0; k < n; ++k) t += v[(start + n + dir * static_cast<long>(k) % static_cast<long>(n)) % n] + ";";
      if (best.empty() || t < best) best = t;
    }
  return best;
}
