// Small-scale world projections chosen by projection code, and longitude and latitude
// passed through onto a chosen datum.
#pragma once
#include "services/r_base.h"

#include <string>

class Tdatum;
class Tdatums;

class TmapProjection : public TObject {
public:
  TmapProjection() = default;
  const char* className() const override { return "TmapProjection"; }
  Tdatum* fdatum = nullptr;   // not owned
  Tdatums* datums = nullptr;  // not owned
  Tdatum* datum() const { return fdatum; }
  // The base answers nothing: each projection declares its own pair, and the selector calls
  // them on the projection it holds.
  void getXY(double, double, double&, double&) {}
  void getLL(double&, double&, double, double) {}
};

class Tglobe : public TmapProjection {
public:
  const char* className() const override { return "Tglobe"; }
  double reflong = 0, reflat = 0;     // radians
  double reflongd = 0, reflatd = 0;   // degrees
  int fcode = 0;
  bool vertexhidden = false;
  double refeasting = 0, refnorthing = 0;

  double reflongitude() const { return reflongd; }
  double reflatitude() const { return reflatd; }
  void setreflong(double value);
  void setreflat(double value);

  // degrees to metres; codes without a formula leave x and y as they were
  void getXY(double Long, double lat, double& x, double& y);
  // metres to degrees; codes without an inverse give 0, 0
  void getLL(double& Long, double& lat, double x, double y);
  static std::string getDisplayName(int code);

  // radians in, metres out and back
  void MercatorXY(double Long, double lat, double& x, double& y) const;
  void webMercatorXY(double Long, double lat, double& x, double& y) const;
  void MercatorLL(double& Long, double& lat, double x, double y) const;
  void WebMercatorLL(double& Long, double& lat, double x, double y) const;
};

class Traw : public TObject {
public:
  const char* className() const override { return "Traw"; }
  Tdatum* fdatum = nullptr;   // not owned
  Tdatums* datums = nullptr;  // not owned
  // WGS 84 degrees to degrees on fdatum, and back
  bool getRaw(double long84, double lat84, double& Long, double& lat) const;
  bool getWGS84(double Long, double lat, double& long84, double& lat84) const;
};
