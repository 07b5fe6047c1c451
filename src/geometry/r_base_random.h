// Trandom: repeatable pseudo-random sequences, one per integer id. New ids receive the
// seeds 1, 2, 3, ... in the order they are first used after creation or clear, so a
// renderer that clears the store before placing trees places the same trees every time.
#pragma once
#include "geometry/r_base_coords.h"

#include <cstdint>

class Trandom {
public:
  Trandom() = default;
  virtual ~Trandom() = default;

  // the index of id's entry, adding one with the next start seed for a new id
  int getIndex(int32_t id);
  // the next value of id's sequence in [0, 1)
  long double RandomD(int32_t id);
  // the next value of id's sequence in [0, ARange)
  int32_t RandomI(int32_t id, int32_t ARange);
  double value(int32_t id) { return static_cast<double>(RandomD(id)); }
  int32_t value(int32_t id, int32_t range) { return RandomI(id, range); }
  long double random(int32_t id) { return RandomD(id); }
  void setStartSeed(int32_t value) { defStartSeed = value; }
  // forgets every id
  void clear();

private:
  uint32_t nextSeed(int32_t id);
  int32_t currentId = -1;
  int32_t lastIndex = -1;
  int32_t defStartSeed = 1;
  Tpoints pt;   // x the id, y its current seed
};
