// The blending object of the services object.
#pragma once

class Tblend {
public:
  Tblend() = default;
  virtual ~Tblend() = default;
};
