// The photo-montage camera: world points (grid metres east, north, height) to normalised
// photograph positions and back, flat (rectilinear) or panoramic (cylindrical).
//
// Normalised positions: fx runs from -1 at the left edge of the field of view to +1 at the
// right edge; fy is upward with the same scale, so a picture spans +/- height / width in fy.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>

class TperspLite : public TqvObject {
public:
  const char* className() const override { return "TperspLite"; }
  const char* unitName() const override { return "r_perspLite"; }

  bool fpanorama = false;
  double ffov = 0;                 // horizontal field of view, degrees
  double ffovR = 0;                // the same in radians
  double ftan = 0;                 // tan(ffovR / 2)
  double fbear = 0, ftilt = 0, fyaw = 0;   // radians
  double sing = 0, cosg = 0, sine = 0, cose = 0, siny = 0, cosy = 0;
  double flength = 0;              // 1 / ftan: focal length in half picture widths
  double fppd = 0;                 // picture pixels per degree, set by the box forms
  double xo = 0, yo = 0, zo = 0;   // the camera position

  // the setters take degrees
  void setBear(double degrees);
  void setTilt(double degrees);
  void setYaw(double degrees);
  // A field of view outside 0.01 .. 179 degrees is brought into it: at 0 the focal length
  // and the panoramic scale would divide by zero, at 180 the flat picture is infinite.
  void setFov(double degrees);

  // The normalised position of a point; the answer is the depth: along the view axis for a
  // flat camera (negative behind it), the horizontal distance for a panoramic one.
  double imageXY(double x, double y, double z, double& fx, double& fy) const;
  // the same in the pixels of a box; sets fppd
  double imageXY(double x, double y, double z, const TRect& box, double& xd, double& yd);
  double imageXY(double x, double y, double z, const TRect& box, int32_t& xi, int32_t& yi);
  // small-angle pixel height of an object at a distance, for the last box used
  double objectHeight(double height, double distance) const;

  // back from a normalised position at a depth of imageXY's kind
  void worldXYZ(double fx, double fy, double depth, double& x, double& y, double& z) const;
  void worldXYZ(double px, double py, double depth, const TRect& box, double& x, double& y, double& z) const;

  // horizontal field-of-view tests; the margin is in degrees on each side
  bool inViewPlus(double x, double y, double margin) const;
  bool inView(double x, double y) const;
  bool inView(double x, double y, double z) const;
};
