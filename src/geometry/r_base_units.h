// Tunits: the user's measurement units, their conversions and texts, grid references.
#pragma once

class Tunits {
public:
  Tunits() = default;
  virtual ~Tunits() = default;
};
