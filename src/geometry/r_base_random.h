// Trandom: repeatable pseudo-random sequences, one per integer id.
#pragma once

class Trandom {
public:
  Trandom() = default;
  virtual ~Trandom() = default;
};
