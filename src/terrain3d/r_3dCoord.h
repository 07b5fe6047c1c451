// The panoramic camera of the panorama and the photo-montage: both screen axes linear in
// angle, one degree of bearing and one of elevation the same number of pixels, so a view can
// be as wide as its field of view without stretching at the edges.
#pragma once
#include "services/r_base.h"

#include <cstdint>

class Tpanoramic2 : public TqvObject {
public:
  Tpanoramic2();
  const char* className() const override { return "Tpanoramic2"; }
  const char* unitName() const override { return "r_3dCoord"; }

  double screenheight = 100;
  double obx = 0, oby = 0, obz = 0;   // the eye: grid metres and metres above the datum

  // ---- properties; angles in degrees. The width and the field of view set the pixels per
  // degree; the centre bearing and the tilt keep their radians beside them.
  double screenwidth() const { return fwid; }
  void setWid(double value);
  double fov() const { return ffov; }
  void setFov(double value);
  double pixelsPerDegree() const { return ppd; }
  double centreBearing() const { return fcentre; }
  void setCentre(double value);
  double tilt() const { return ftilt; }
  void setTilt(double value);
  // the last projected point fell inside the screen, or inside its width
  bool inView() const { return finView; }
  bool inXview() const { return finXview; }

  // Bearing from the centre line (-180..180) and elevation of a world point, in degrees;
  // the straight distance is the result. A point at the eye itself gives 0, 0 and 0.
  double transform(double& bearing, double& elevation, double x, double y, double z) const;
  // the pixel of a world point, rounded halves to even; the distance is the result
  double screenXY(int32_t& xi, int32_t& yi, double x, double y, double z);
  // the row screenXY gives a world point, without its column; the flags are left alone
  int32_t screenRow(double x, double y, double z) const;
  double screenXYd(double& xd, double& yd, double x, double y, double z);
  // the angles of a screen position, in radians
  void bearEle(double& bear, double& ele, double pxX, double pxY) const;
  // the world point at a distance along the angles (radians) from the eye
  void anglesToXYZ(double bear, double ele, double distance, double& x, double& y, double& z) const;
  // the inverse of screenXYd for the distance it returned
  void coordToXYZ(double pxX, double pxY, double depth, double& x, double& y, double& z) const;
  // the on-screen height of an object of a height at a distance, at least 1
  int32_t heighti(double height, double distance) const;
  double distance(double x, double y, double z) const;

private:
  void scaleChanged();
  double fwid = 100, ffov = 90;
  double ppd = 0, ppr = 0;
  double fcentre = 0, fcentreR = 0;
  double ftilt = 0, ftiltR = 0;
  bool finView = false, finXview = false;
};
