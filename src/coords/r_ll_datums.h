// Reference ellipsoids and geodetic datums, and the shift of positions between datums.
// Every datum row carries its shift to WGS 84; every shift between two datums goes through it.
#pragma once
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// one ellipsoid with its shift to WGS 84
struct TdatumParam {
  double a = 0;        // semi-major axis, metres
  double b = 0;        // semi-minor axis, metres
  double e2 = 0;       // first eccentricity squared
  double n = 0;        // (a - b) / (a + b)
  double dx = 0, dy = 0, dz = 0;  // geocentric shift to WGS 84, metres
  double da = 0;       // a of WGS 84 minus a of this ellipsoid
  double df = 0;       // f of WGS 84 minus f of this ellipsoid
  double rx = 0, ry = 0, rz = 0;  // rotations, radians (seven-parameter rows)
  double ppm = 0;      // scale difference, parts per million (seven-parameter rows)
  uint8_t transform = 0;  // 0 Molodensky three-parameter shift, 1 seven-parameter shift
};

// fills a, b, e2 and n from a and an inverse flattening; false when rf is 0 or a number is not
// finite, and then the record keeps its whole ellipsoid: the new a over the old minor axis
// would be no ellipsoid at all
bool setAxes(TdatumParam& p, double a, double rf);

class Tdatum : public TObject {
public:
  const char* className() const override { return "Tdatum"; }
  const char* unitName() const override { return "r_LL"; }
  double sfactor = 0;   // the central scale factor projections take from the datum
  TdatumParam param;    // the datum as loaded
  TdatumParam scaled;   // param with both axes multiplied by sfactor
  int32_t mifcode = 0;  // MapInfo datum number, 0 when none

  double scalingfactor() const { return sfactor; }
  void setfactor(double value);
};

class Tdatums : public TObject {
public:
  const char* className() const override { return "Tdatums"; }
  const char* unitName() const override { return "r_LL"; }
  // Builds both tables and reads "custom datums.txt" and "custom ellipsoids.txt" from the
  // program's configuration folder (none without the program's services).
  Tdatums();
  Tdatums(const Tdatums&) = delete;
  Tdatums& operator=(const Tdatums&) = delete;
  ~Tdatums() override;

  int32_t index = 0;
  TStringList ellipsoids;   // name=a,rf
  TStringList datums;       // name=ellipsoid,df,dx,dy,dz,da[,ppm,rx,ry,rz]; objects are Tdatum*
  Tdatum* wgs84 = nullptr;
  // the extra datum filled by setDefault (`default` is a keyword of the language)
  Tdatum* defaultDatum() { return default_.get(); }

  // the datum of the line at i, or of the first line of that name (nullptr when none)
  Tdatum* datumAt(int i) const;
  Tdatum* find(const std::string& name) const;
  Tdatum* findMif(int32_t mifcode) const;
  // the list name of a datum object, empty when the object is not in the list
  std::string nameOf(const Tdatum* d) const;

  // parses a row's value part into datum (fields the text lacks keep their values)
  void loaddatum(TdatumParam& datum, const std::string& def) const;
  void setDefault(double a, double f);
  // radians and ellipsoidal height in metres, updated in place
  void transform(const Tdatum* source, const Tdatum* target, double& Long, double& lat, double& altitude) const;
  void transformdegrees(const Tdatum* source, const Tdatum* target, double& Long, double& lat) const;

private:
  void toWGS84(const TdatumParam& p, double& Long, double& lat, double& h) const;
  void fromWGS84(const TdatumParam& p, double& Long, double& lat, double& h) const;
  std::vector<std::unique_ptr<Tdatum>> owned_;
  std::unique_ptr<Tdatum> default_;
};

// Geodetic (radians, metres) to geocentric and back on the ellipsoid p; the way back takes
// one Bowring step, exact enough near the ellipsoid's surface.
void geoToXYZ(double Long, double lat, double h, double& x, double& y, double& z, const TdatumParam& p);
void xyzToGeo(double x, double y, double z, double& Long, double& lat, double& h, const TdatumParam& p);


// The bearing on the grid of true north at (x, y) of a projection that converts both ways
// (getLL, getXY): the way a small step north in latitude goes, in degrees from grid north.
template <class Projection>
double trueNorthBearingOf(Projection& projection, double x, double y) {
  double lo = 0, la = 0, x1 = x, y1 = y;
  projection.getLL(x, y, lo, la);
  projection.getXY(lo, la + 0.001, x1, y1);
  return Ttrig::arcTan(x1 - x, y1 - y) * (180 / std::numbers::pi);
}

// the text in lower case, byte by byte
std::string lowerText(std::string s);
// the number of the text with '.' or ',' as decimal separator, 0 when it is not one
double strToDoubleDot(const std::string& s);
// the value with at most n decimals, no trailing zeros, '.' as separator
std::string doubleToStringDot(double v, int n = 10);
// comma-separated fields, each trimmed
std::vector<std::string> splitFields(const std::string& s);
