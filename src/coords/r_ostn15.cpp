/*
 * Hands conversions between ETRS89 longitude and latitude and the British and Irish grids to a
 * library loaded when the object is built. The public methods choose a grid code and a datum
 * number and go through toGrid or fromGrid, which change between degrees and radians. Without the
 * library's function these return false and leave the outputs untouched.
 */
#include "coords/r_ostn15.h"

#include "coords/r_ll_datums.h"
#include "coords/r_ll_env.h"
#include "platform/p_files.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double d2r = std::numbers::pi / 180.0;
constexpr double r2d = 180.0 / std::numbers::pi;
constexpr int32_t etrs89 = 4937, bng = 27700, irishGrid = 29903, irishTm = 2157;
constexpr int32_t gridRevision = 2015;
constexpr int32_t northernIreland = 14, republicOfIreland = 13;
}  // namespace

const char* Tostn15::libraryName() { return "libGIQ.so"; }

Tostn15::Tostn15() : h(std::make_unique<TdynLib>()) {
  const std::string folder = llProgramFolder();
  std::string path = folder + "OSTN15/" + libraryName();
  if (!fileExists(path)) path = folder + libraryName();
  // only the program's own folder is searched: a library elsewhere is not taken
  if (fileExists(path) && h->load(path)) {
    fvalid = true;
    // The conversions test this pointer and not fvalid, which says only that the library was
    // loaded.
    convert = reinterpret_cast<convertDLL>(h->symbol("ConvertCoordinates"));
  }
}

Tostn15::~Tostn15() = default;

bool Tostn15::toGrid(int32_t grid, int32_t* datum, bool zeroFails, double Long, double lat, double& x, double& y) {
  if (!convert) return false;
  coords in{Long * d2r, lat * d2r, 0}, out;
  bool ok = convert(etrs89, grid, 0, gridRevision, &in, &out, datum);
  // Written even when the library reports failure, so the result has to be checked before x and y
  // are used.
  x = out.x;
  y = out.y;
  if (zeroFails && out.x == 0 && out.y == 0) ok = false;
  return ok;
}

bool Tostn15::fromGrid(int32_t grid, int32_t* datum, bool zeroFails, double x, double y, double& Long, double& lat) {
  if (!convert) return false;
  coords in{x, y, 0}, out;
  // Source and target change places and the revision moves with the grid: it is the third argument
  // here and the fourth in toGrid.
  bool ok = convert(grid, etrs89, gridRevision, 0, &in, &out, datum);
  Long = out.x * r2d;
  lat = out.y * r2d;
  if (zeroFails && out.x == 0 && out.y == 0) ok = false;
  return ok;
}

bool Tostn15::getXY(double Long, double lat, double& x, double& y) {
  int32_t datum = 0;
  return toGrid(bng, &datum, true, Long, lat, x, y);
}

// The grid position comes first here, the reverse of Ttm::getLL. All four are doubles, so the
// compiler does not notice a swap.
bool Tostn15::getLL(double x, double y, double& Long, double& lat) {
  int32_t datum = 0;
  return fromGrid(bng, &datum, true, x, y, Long, lat);
}

bool Tostn15::getIrishXY(double Long, double lat, double& x, double& y, bool isNi) {
  int32_t datum = isNi ? northernIreland : republicOfIreland;
  return toGrid(irishGrid, &datum, false, Long, lat, x, y);
}

bool Tostn15::getIrishLL(double x, double y, double& Long, double& lat, bool isNi) {
  int32_t datum = isNi ? northernIreland : republicOfIreland;
  return fromGrid(irishGrid, &datum, true, x, y, Long, lat);
}

bool Tostn15::getIrishTmXY(double Long, double lat, double& x, double& y, bool isNi) {
  int32_t datum = isNi ? northernIreland : republicOfIreland;
  return toGrid(irishTm, &datum, false, Long, lat, x, y);
}

bool Tostn15::getIrishTmLL(double x, double y, double& Long, double& lat, bool isNi) {
  int32_t datum = isNi ? northernIreland : republicOfIreland;
  return fromGrid(irishTm, &datum, false, x, y, Long, lat);
}

// The limits themselves are outside: a longitude of exactly -8 fails.
bool Tostn15::BroadlyInRange(double Long, double lat) { return Long > -8 && Long < 2 && lat > 49 && lat < 61; }

double Tostn15::TrueNorthBearing(double x, double y) { return trueNorthBearingOf(*this, x, y); }
