// The orthographic view of the globe: a sphere seen from infinitely far above a centre;
// points on the far side are drawn on the rim so that outlines stay closed.
#pragma once
#include "services/r_base.h"

class Tdatum;
class TCanvas;

class Tortho : public TObject {
public:
  Tortho() = default;
  const char* className() const override { return "Tortho"; }

  Tdatum* fdatum = nullptr;   // WGS 84, set by the selector; not owned and not used by the formulas
  bool initialized = false;
  double mapCentreLong = 0, mapCentreLat = 0;   // degrees
  bool hidden = false;                          // the last point of getXY lay on the far side
  double hiddenLong = 0, hiddenLat = 0;
  double refeasting = 0, refnorthing = 0;
  double ER = 6378137;

  double reflongitude() const { return mapCentreLong; }
  double reflatitude() const { return mapCentreLat; }
  void setreflong(double value);
  void setreflat(double value);
  void orthoInit() { hidden = false; }

  // false only for a latitude outside -90 .. 90 (x, y then unchanged)
  bool getXY(double Long, double lat, double& x, double& y);
  // false outside the disc of radius ER (both outputs 0)
  bool getLL(double& Long, double& lat, double x, double y);
  // degrees in, the rotated frame in radians out; false for a latitude outside -90 .. 90
  bool CentreLL(double& Long, double& lat);
  // the inverse without the disc test, x and y relative to the centre
  bool doOrthoLL(double& Long, double& lat, double x, double y);
  double OrthoBearing(double long0, double lat0, double long1, double lat1);
  double OrthoBearing(double long1, double lat1);
  void OrthoPerimeter(double& Long, double& lat, double bearing);
  void OrthoPerimeter(double& Long, double& lat, double bearing, double factor);
  // a one-degree graticule for a view of the given elevation, bearing and angular scope
  void orthoGrid(TCanvas& dc, int x1, int y1, int x2, int y2, double elevation, double bearing, double scope);
  void OrthoPath(double Long, double lat, double bearing);
};
