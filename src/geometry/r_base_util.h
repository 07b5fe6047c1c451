// Tutil: typed operations on the coordinate arrays.
#pragma once

class Tutil {
public:
  Tutil() = default;
  virtual ~Tutil() = default;
};
