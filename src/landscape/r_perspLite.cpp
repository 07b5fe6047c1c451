/*
 * Projects world points onto a normalised picture and back. The setters store each angle with its
 * sine and cosine, and both directions read those stored values, so setFov must have run first:
 * until then the focal length and the half field that positions are divided by are 0. The box
 * forms only add the scaling between normalised positions and pixels. Panoramic mode works from
 * bearing and elevation alone and ignores the yaw.
 */
#include "landscape/r_perspLite.h"

#include "geometry/r_base_trig.h"

#include <cmath>

namespace {
constexpr double degRad = 0.017453292519943295;
}

void TperspLite::setBear(double degrees) {
  fbear = degrees * degRad;
  sing = std::sin(fbear);
  cosg = std::cos(fbear);
}

void TperspLite::setTilt(double degrees) {
  ftilt = degrees * degRad;
  sine = std::sin(ftilt);
  cose = std::cos(ftilt);
}

void TperspLite::setYaw(double degrees) {
  fyaw = degrees * degRad;
  siny = std::sin(fyaw);
  cosy = std::cos(fyaw);
}

void TperspLite::setFov(double degrees) {
  // a field of view of 0 (or no number) divides by zero, and one of 180 or more has no flat
  // picture: it is held to what a lens can give
  if (!(degrees >= 0.01)) degrees = 0.01;   // also NaN
  if (degrees > 179) degrees = 179;
  ffov = degrees;
  ffovR = degrees * M_PI / 180;
  ftan = std::tan(ffovR / 2);
  // At 90 degrees ftan and flength are both 1, so a point 10 m aside at depth 10 gets fx = 1, the
  // right edge.
  flength = 1 / ftan;
}

double TperspLite::imageXY(double x, double y, double z, double& fx, double& fy) const {
  double dx = x - xo, dy = y - yo, dz = z - zo;
  if (fpanorama) {
    double a = Ttrig::inPi(Ttrig::arcTan(dx, dy) - fbear);
    fx = a / (ffovR / 2);
    double d = Ttrig::getdistance(dx, dy);
    double e = Ttrig::arcTan(dz, d);
    fy = (e - ftilt) / (ffovR / 2);
    return d;
  }
  if (fbear != 0) {
    double rx = dx * cosg - dy * sing;
    double ry = dx * sing + dy * cosg;
    dx = rx;
    dy = ry;
  }
  if (ftilt != 0) {
    double rz = dz * cose - dy * sine;
    double ry = dz * sine + dy * cose;
    dz = rz;
    dy = ry;
  }
  // This turns the picture about the view axis, so the depth dy stays as it was.
  if (fyaw != 0) {
    double rz = dz * cosy - dx * siny;
    double rx = dz * siny + dx * cosy;
    dz = rz;
    dx = rx;
  }
  // A point behind the camera still gets a finite, mirrored position; only the negative depth
  // returned tells it apart.
  if (dy != 0) {
    double k = flength / dy;
    fx = dx * k;
    fy = dz * k;
  } else {
    fx = fy = 0;
  }
  return dy;
}

double TperspLite::imageXY(double x, double y, double z, const TRect& box, double& xd, double& yd) {
  double fx, fy;
  double r = imageXY(x, y, z, fx, fy);
  double w = box.right - box.left, h = box.bottom - box.top;
  // In an 800 by 600 box at the origin, fx = fy = 0.5 gives (600, 100); fy is scaled by half the
  // width too, which keeps pixels square.
  xd = box.left + w / 2 * (fx + 1);
  yd = box.top + h / 2 - fy * w / 2;
  fppd = w / ffov;
  return r;
}

double TperspLite::imageXY(double x, double y, double z, const TRect& box, int32_t& xi, int32_t& yi) {
  double xd, yd;
  double r = imageXY(x, y, z, box, xd, yd);
  // outside the integer range (a point nearly in the camera plane) the pixel is pinned
  auto toInt = [](double v) {
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(v > -1e9)) return int32_t(-1000000000);
    if (v > 1e9) return int32_t(1000000000);
    return static_cast<int32_t>(std::nearbyint(v));
  };
  xi = toInt(xd);
  yi = toInt(yd);
  return r;
}

// The result is 0 until a box form of imageXY has set fppd.
double TperspLite::objectHeight(double height, double distance) const {
  return height / distance * 57.29577951308232 * fppd;
}

void TperspLite::worldXYZ(double fx, double fy, double depth, double& x, double& y, double& z) const {
  if (depth == 0) {
    x = xo, y = yo, z = zo;
    return;
  }
  if (fpanorama) {
    z = zo + depth * std::tan(fy * ffovR / 2 + ftilt);
    double b = fx * ffovR / 2 + fbear;
    x = xo + depth * std::sin(b);
    y = yo + depth * std::cos(b);
    return;
  }
  // The turns are undone in the reverse of imageXY's order: yaw, tilt, then bearing. Another order
  // would break the round trip.
  double v = depth, h = fx * depth / flength, u = fy * depth / flength;
  if (fyaw != 0) {
    double ru = u * cosy + h * siny;
    double rh = -u * siny + h * cosy;
    u = ru;
    h = rh;
  }
  if (ftilt != 0) {
    double ru = u * cose + v * sine;
    double rv = -u * sine + v * cose;
    u = ru;
    v = rv;
  }
  if (fbear != 0) {
    double rh = h * cosg + v * sing;
    double rv = -h * sing + v * cosg;
    h = rh;
    v = rv;
  }
  x = xo + h;
  y = yo + v;
  z = zo + u;
}

void TperspLite::worldXYZ(double px, double py, double depth, const TRect& box, double& x, double& y,
                          double& z) const {
  double w = box.right - box.left, h = box.bottom - box.top;
  double c = w / 2;
  double fx = (px - box.left - c) / c;
  double fy = -(py - box.top - h / 2) / c;
  worldXYZ(fx, fy, depth, x, y, z);
}

bool TperspLite::inViewPlus(double x, double y, double margin) const {
  double a = std::fabs(Ttrig::inPi(Ttrig::arcTan(x - xo, y - yo) - fbear));
  // With a 60 degree field and a margin of 10, bearings up to 40 degrees either side pass.
  return a / (ffovR / 2 + margin * M_PI / 180) <= 1;
}

bool TperspLite::inView(double x, double y) const {
  double a = std::fabs(Ttrig::inPi(Ttrig::arcTan(x - xo, y - yo) - fbear));
  return a / (ffovR / 2) <= 1;
}

bool TperspLite::inView(double x, double y, double z) const {
  if (!inView(x, y)) return false;
  double e = Ttrig::inPi(Ttrig::arcTan(z - zo, Ttrig::getdistance(x - xo, y - yo)));
  // The vertical limit is half the horizontal field, whatever the picture's height.
  return std::fabs(e - ftilt) / (ffovR / 2) <= 1;
}
