// The seven-parameter (Helmert, position-vector) shift between one local datum and WGS 84,
// loaded from the numbers of a TOWGS84 clause: dx, dy, dz, rx, ry, rz, ds.
#pragma once
#include "coords/r_ll_datums.h"

#include <string>

class TtoWGS84 : public TObject {
public:
  TtoWGS84();
  const char* className() const override { return "TtoWGS84"; }
  const char* unitName() const override { return "r_LL"; }

  bool valid = false;    // false: every transformation leaves the position unchanged
  bool param3 = false;   // only the three translations apply
  TdatumParam p;         // local ellipsoid; rotations in radians, ppm as a plain fraction
  TdatumParam wgs84;

  // def: "dx,dy,dz[,rx,ry,rz,ds]"; a and flattening (the inverse flattening) of the local ellipsoid
  void loadTowgs(const std::string& def, double a, double flattening);
  // radians; local datum to WGS 84 and back
  void transform(double& Long, double& lat) const;
  void reverseTransform(double& Long, double& lat) const;
  void transformDegrees(double& Long, double& lat) const;
  void reverseTransformDegrees(double& Long, double& lat) const;
  void BursaWolf(double& x, double& y, double& z) const;
  void ReverseBursaWolf(double& x, double& y, double& z) const;
  static void GeoToXYZ(double Long, double lat, double altitude, double& x, double& y, double& z, const TdatumParam& p);
  static void XYZtoGeo(double x, double y, double z, double& Long, double& lat, double& altitude, const TdatumParam& p);
};
