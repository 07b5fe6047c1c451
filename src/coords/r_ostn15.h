// The OSTN15 transformation between ETRS89 longitude and latitude and the British and Irish
// national grids, done by the national mapping agency's library loaded at run time.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TdynLib;

// the coordinate triple the library reads and writes: radians or metres, and a height
struct coords {
  double x = 0, y = 0, z = 0;
};

using convertDLL = bool (*)(int32_t SourceSRID, int32_t TargetSRID, int32_t SourceRevision, int32_t TargetRevision,
                            coords* InputCoordinates, coords* OutputCoordinates, int32_t* datum);

class Tostn15 : public TqvObject {
public:
  // looks for the library in the program folder's "OSTN15" folder, then in the program folder
  Tostn15();
  ~Tostn15() override;
  const char* className() const override { return "Tostn15"; }
  const char* unitName() const override { return "r_OStn15"; }
  Tostn15(const Tostn15&) = delete;
  Tostn15& operator=(const Tostn15&) = delete;

  static const char* libraryName();   // the library's file name on this system

  bool fvalid = false;
  convertDLL convert = nullptr;   // the bound export, nullptr when missing
  bool valid() const { return fvalid; }

  // degrees and metres; false (outputs untouched) without the library
  bool getXY(double Long, double lat, double& x, double& y);
  bool getLL(double x, double y, double& Long, double& lat);
  bool getIrishXY(double Long, double lat, double& x, double& y, bool isNi);
  bool getIrishLL(double x, double y, double& Long, double& lat, bool isNi);
  bool getIrishTmXY(double Long, double lat, double& x, double& y, bool isNi);
  bool getIrishTmLL(double x, double y, double& Long, double& lat, bool isNi);
  static bool BroadlyInRange(double Long, double lat);
  double TrueNorthBearing(double x, double y);

private:
  bool toGrid(int32_t grid, int32_t* datum, bool zeroFails, double Long, double lat, double& x, double& y);
  bool fromGrid(int32_t grid, int32_t* datum, bool zeroFails, double x, double y, double& Long, double& lat);
  std::unique_ptr<TdynLib> h;
};
