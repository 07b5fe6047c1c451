// Outlines as text that tests compare: every digit of a number, and a ring from its least
// vertex in the direction whose next vertex is the lesser, since storage may keep a ring the
// other way round or from another vertex, which is the same outline.
#pragma once
#include "geometry/r_base_coords.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

// the objects of a list by uid, each row its uid, name, events and outline, ended by rowEnd
inline std::string objectsDigest(TgobArray& g, const std::string& rowEnd) {
  std::vector<std::pair<uint32_t, std::string>> rows;
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob& o = *g.getItem(i);
    std::string t = o.getid() + "|" + o.getdata("events") + "|";
    for (const Txyvalues& ring : o.xy) t += ringText(ring) + "/";
    rows.emplace_back(o.uid, t);
  }
  std::sort(rows.begin(), rows.end());
  std::string s;
  for (const auto& [uid, t] : rows) s += std::to_string(uid) + "|" + t + rowEnd;
  return s;
}
