// Trandom: repeatable pseudo-random sequences, one per integer id. New ids receive the
// seeds 1, 2, 3, ... in the order they are first used after creation or clear, so a
// renderer that clears the store before placing trees places the same trees every time.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>

class Trandom : public TObject {
public:
  Trandom() = default;
  ~Trandom() override = default;

  // the index of id's entry, adding one with the next start seed for a new id
  int getIndex(int32_t id);
  // the next value of id's sequence in [0, 1)
  long double RandomD(int32_t id);
  // the next value of id's sequence in [0, ARange)
  int32_t RandomI(int32_t id, int32_t ARange);
  // RandomD as a double: the seed over 2^32 is exact in a double, so this is the same number
  // without the extended-precision arithmetic (renderers draw one per pixel)
  double value(int32_t id) { return static_cast<double>(nextSeed(id)) * (1.0 / 4294967296.0); }
  int32_t value(int32_t id, int32_t range) { return RandomI(id, range); }
  long double random(int32_t id) { return RandomD(id); }
  void setStartSeed(int32_t value) { defStartSeed = value; }
  // forgets every id
  void clear();

private:
  uint32_t nextSeed(int32_t id) {
    TPoint& entry = pt[static_cast<size_t>(id == currentId && lastIndex >= 0 ? lastIndex : getIndex(id))];
    const uint32_t s = static_cast<uint32_t>(entry.y) * 134775813u + 1u;   // modulo 2^32 by wrapping
    entry.y = static_cast<int32_t>(s);
    return s;
  }
  int32_t currentId = -1;
  int32_t lastIndex = -1;
  int32_t defStartSeed = 1;
  Tpoints pt;   // x the id, y its current seed
};
