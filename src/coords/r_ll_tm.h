// The ellipsoidal transverse Mercator projection by the meridian-arc series (terms I to VI
// forward, VII to XIIA inverse), and the UTM and Australian grid families built on it.
#pragma once
#include "services/r_base.h"

class Tdatum;

class Ttm : public TqvObject {
public:
  Ttm() = default;
  const char* className() const override { return "Ttm"; }

  double lat0 = 0, long0 = 0;  // true origin, radians
  double e0 = 0, n0 = 0;       // false easting and northing, metres
  double flat0 = 0, flong0 = 0;  // true origin, degrees
  double a = 0, b = 0;
  double F0 = 0;               // central meridian scale factor
  double n = 0;
  double v = 0, p = 0, n2 = 0;  // scratch
  double e2 = 0;
  Tdatum* fdatum = nullptr;    // not owned
  bool southPositive = false;  // westing and southing
  double zonewidth = 6.0;      // half-width of the valid band, degrees

  double RefEasting() const { return e0; }
  double RefNorthing() const { return n0; }
  double RefLatitude() const { return flat0; }
  double RefLongitude() const { return flong0; }
  double scalefactor() const { return F0; }
  Tdatum* datum() const { return fdatum; }

  void setDatum(Tdatum* value);
  void init(double a, double b);
  void setRefLat(double value);
  void setRefLong(double value);
  // degrees to metres; true when the longitude lies within zonewidth of the central meridian
  bool getXY(double Long, double lat, double& x, double& y);
  bool getLL(double& Long, double& lat, double x, double y);
  double getM(double lat) const;
  void getPvn2(double lat, double& p, double& v, double& n2) const;
  static double rp(double base, int power);
};

class TuTM : public Ttm {
public:
  TuTM();
  const char* className() const override { return "TuTM"; }
  bool fsouth = false;
  int fzone = 0;
  bool south() const { return fsouth; }
  int zone() const { return fzone; }
  void setSouth(bool value);
  void setZone(int value);
};

class Taus : public Ttm {
public:
  Taus();
  const char* className() const override { return "Taus"; }
  int fzone = 0;
  bool f94 = false;
  int zone() const { return fzone; }
  bool is94() const { return f94; }
  void set94(bool value);
  void setZone(int value);
};
