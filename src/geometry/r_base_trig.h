// Ttrig: angles and distances with bearings clockwise from grid north.
#pragma once

class Ttrig {
public:
  Ttrig() = default;
  virtual ~Ttrig() = default;
};
