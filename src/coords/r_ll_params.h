// The projection parameter record passed between the converter, the selector, the EPSG
// reader and the oblique stereographic projection, and its one-line definition text.
#pragma once
#include <cstdint>
#include <string>

class TProjParams {
public:
  TProjParams() = default;

  bool isdefined = false;
  double reflatitude = 0;    // degrees
  double reflongitude = 0;   // degrees
  double refeasting = 0;     // metres
  double refnorthing = 0;
  double parallelNorth = 0;  // degrees
  double parallelSouth = 0;
  double scaling = 1;
  std::string datumName;     // a datum list name, a "name=definition", or "epsg,a,f,k"
  std::string towgs84str;
  bool singleParallel = false;
  bool southPositive = false;
  int32_t projection = 0;    // projection code, -1 none
  int32_t epsgcode = -1;     // 0 or -1 none

  // copies the seven numbers, the datum name, the projection and the EPSG number
  void assign(const TProjParams& other);
};
