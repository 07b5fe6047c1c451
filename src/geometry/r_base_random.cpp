#include "geometry/r_base_random.h"

int Trandom::getIndex(int32_t id) {
  // the cache holds an entry only once an id was looked up: id -1 on a fresh or cleared
  // store must get an entry of its own rather than the cache's empty index
  if (id == currentId && lastIndex >= 0) return lastIndex;
  int index = -1;
  for (size_t i = 0; i < pt.size(); ++i) {
    if (pt[i].x == id) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    pt.push_back(TPoint{id, defStartSeed});
    ++defStartSeed;
    index = static_cast<int>(pt.size()) - 1;
  }
  lastIndex = index;
  currentId = id;
  return index;
}

long double Trandom::RandomD(int32_t id) { return static_cast<long double>(nextSeed(id)) / 4294967296.0L; }

int32_t Trandom::RandomI(int32_t id, int32_t ARange) {
  uint64_t s = nextSeed(id);
  return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(ARange)) * s) >> 32);
}

void Trandom::clear() {
  pt.clear();
  currentId = -1;
  lastIndex = -1;
  defStartSeed = 1;
}
