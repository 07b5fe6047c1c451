// Stacks of elementary 3D transforms (translations and rotations about the axes) and the
// orthographic camera built on one: world points (x east, y north, z up) into a screen frame
// (x right, z up the screen, y the depth ahead of the eye) and back.
//
// Rotations by an angle θ: about z, with a = (x - cx)·m and b = (y - cy)·m, x becomes
// a·cos θ + b·sin θ + cx and y becomes -a·sin θ + b·cos θ + cy, so a positive angle turns
// north toward east as bearings grow; about x the pair is (z, y), about y the pair (x, z).
#pragma once
#include "services/r_base.h"
#include "terrain3d/r_Geom3D.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct TRect;

// A screen coordinate rounded to a whole pixel and held within ±2e9 (not a number counts as
// the low end), so that points far off the screen stay whole numbers the drawing clips.
inline int32_t pixelOf(double v) {
  if (!(v > -2e9)) return -2000000000;
  if (v > 2e9) return 2000000000;
  return static_cast<int32_t>(std::lrint(v));
}

// The kind of a step of a stack (TtransRec.transType, Trotate.axis).
enum TtransType : int32_t {
  transTranslation = 0,
  transAboutZ = 1,   // rotation about the z axis
  transAboutX = 2,   // about the x axis
  transAboutY = 3    // about the y axis
};

// One step of a stack.
class TtransRec : public TObject {
public:
  const char* className() const override { return "TtransRec"; }
  int32_t transType = transTranslation;   // a TtransType
  double x = 0, y = 0, z = 0;     // the translation, or the centre of a rotation
  double multiply = 1;
  double rad() const { return frad; }
  // stores the angle with the sine and cosine of its negation
  void setRad(double value);
  double sinNeg() const { return fsin; }
  double cosNeg() const { return fcos; }

private:
  double frad = 0, fsin = 0, fcos = 1;
};

class Ttranslate : public TObject {
public:
  const char* className() const override { return "Ttranslate"; }
  double dx = 0, dy = 0, dz = 0;
  void load(const TtransRec& step);
  void apply(double& x, double& y, double& z) const;
  void reverse(double& x, double& y, double& z) const;
};

class Trotate : public TObject {
public:
  const char* className() const override { return "Trotate"; }
  int32_t axis = transAboutZ;     // as TtransRec.transType
  double angle = 0;
  double sn = 0, cs = 1;          // of the negated angle
  double cx = 0, cy = 0, cz = 0;
  double multiply = 1;
  void load(const TtransRec& step);
  void apply(double& x, double& y, double& z) const;
  void reverse(double& x, double& y, double& z) const;
};

class TtransStack : public TObject {
public:
  TtransStack();
  ~TtransStack() override;
  TtransStack(const TtransStack&) = delete;
  TtransStack& operator=(const TtransStack&) = delete;
  const char* className() const override { return "TtransStack"; }

  int32_t translate(double dx, double dy, double dz);
  int32_t rotateAboutX(double degrees);
  int32_t rotateAboutY(double degrees);
  int32_t rotateAboutZ(double degrees);
  // a zero translation appended
  int32_t add();
  int32_t getcount() const { return static_cast<int32_t>(steps_.size()); }
  TtransRec* getItem(int32_t index) const;
  void clear();
  void undoLast();
  // frees the steps from target on
  void undoToTarget(int32_t target);
  // a child whose transforms first apply this stack's steps as they stand now
  TtransStack* addChildStack();

  // the steps from the first to the last (a child's parent steps first), and their undoing,
  // each step loaded into the working copy t or r of its kind before it is applied
  void apply(Ttranslate& t, Trotate& r, double& x, double& y, double& z) const;
  void reverse(Ttranslate& t, Trotate& r, double& x, double& y, double& z) const;
  // the same through working copies of the call's own
  void apply(double& x, double& y, double& z) const;
  void reverse(double& x, double& y, double& z) const;
  // cleared by every change; the owner of cached planes sets it again
  bool planesValid = false;

private:
  void applyFirst(int32_t count, Ttranslate& t, Trotate& r, double& x, double& y, double& z) const;
  void reverseFirst(int32_t count, Ttranslate& t, Trotate& r, double& x, double& y, double& z) const;
  std::vector<std::unique_ptr<TtransRec>> steps_;
  std::vector<std::unique_ptr<TtransStack>> children_;
  TtransStack* parent_ = nullptr;
  int32_t parentCount_ = 0;
};

struct localRec {
  double ox = 0, oy = 0, oz = 0;   // origin
  double ax = 1, ay = 0, az = 0;   // the local x axis
  double bx = 0, by = 1, bz = 0;   // the local y axis
  double nx = 0, ny = 0, nz = 1;   // the unit normal
};

// A plane with a local frame: an origin, two in-plane axes and the unit normal.
class TlocalPlane : public TplaneMin {
public:
  const char* className() const override { return "TlocalPlane"; }
  using TplaneMin::init;
  void init(double ox, double oy, double oz, double xx, double xy, double xz, double yx, double yy, double yz);
  // local x along the first axis, y along the second, z along the normal
  void toLocal(double x, double y, double z, double& lx, double& ly, double& lz) const;
  void toWorld(double lx, double ly, double lz, double& x, double& y, double& z) const;
  bool lineintersects(double x1, double y1, double z1, double x2, double y2, double z2, double& u) const;
  localRec save() const { return frame; }
  void load(const localRec& r);

private:
  localRec frame;
};

class Ttransform : public TObject {
public:
  Ttransform();
  ~Ttransform() override;
  const char* className() const override { return "Ttransform"; }

  TtransStack& stack() { return *fstack; }
  void transform(double& x, double& y, double& z) const { fstack->apply(*ftranslate, *frotate, x, y, z); }
  void transform(double& x, double& y, double& z, double oldx, double oldy, double oldz) const {
    x = oldx, y = oldy, z = oldz;
    fstack->apply(*ftranslate, *frotate, x, y, z);
  }
  void reverseTransform(double& x, double& y, double& z) const { fstack->reverse(*ftranslate, *frotate, x, y, z); }

  // the images of the x-y, y-z and z-x planes under the stack, made again after it changed
  TplaneLite& getPlane();
  abcdRec getAbcd();
  // a world point's signed distances from the images of the y-z and z-x planes
  void transformToLocalXY(double x, double y, double z, double& lx, double& ly);
  TlocalPlane& getLocalPlane();
  localRec getLocal() { return getLocalPlane().save(); }

private:
  void makePlanes();
  std::unique_ptr<TtransStack> fstack;
  // the working copies each step is loaded into before it is applied
  std::unique_ptr<Ttranslate> ftranslate;
  std::unique_ptr<Trotate> frotate;
  std::unique_ptr<TplaneLite> pxy, pyz, pzx;
  std::unique_ptr<TlocalPlane> local;
  bool localValid = false;
};

// The orthographic camera: an eye at a range from a centre, in the direction of a bearing
// and raised by a tilt, looking back at the centre.
class TorthoGraphic3 : public TObject {
public:
  TorthoGraphic3();
  ~TorthoGraphic3() override;
  const char* className() const override { return "TorthoGraphic3"; }

  double cx = 0, cy = 0, cz = 0;
  double range = 0;
  double bearing = 0, tilt = 0;    // radians
  double x0 = 0, y0 = 0, z0 = 0;   // the eye
  double horizontal = 0;           // the eye's horizontal distance from the centre
  double A = 0, B = 0, C = 0;      // the unit vector from the centre to the eye

  Ttransform& trans() { return *ftrans; }
  TplaneLite& plane() { return *fplane; }

  // angles in degrees
  void setViewpoint(double cx, double cy, double cz, double bearing, double tilt, double range);
  void transform(double& x, double& y, double& z) const { ftrans->transform(x, y, z); }
  void reverseTransform(double& x, double& y, double& z) const { ftrans->reverseTransform(x, y, z); }
  // a world point to a pixel (rounded halves to even) and its depth; true inside the box
  bool screenXY(const TRect& screenBox, int32_t& xi, int32_t& yi, double& depth, double x, double y, double z,
                double mp) const;
  bool screenXY(const TRect& screenBox, double& xd, double& yd, double& depth, double x, double y, double z,
                double mp) const;
  void worldFromScreen(const TRect& screenBox, int32_t xi, int32_t yi, double depth, double mp, double& x, double& y,
                       double& z) const;
  // where the pixel's view ray meets the plane, and the distance along the ray; a ray
  // parallel to the plane gives -1 and the ray's start
  double worldFromScreen(const TRect& screenBox, int32_t xi, int32_t yi, double mp, const TplaneMin& plane, double& x,
                         double& y, double& z) const;

private:
  std::unique_ptr<Ttransform> ftrans;
  std::unique_ptr<TplaneLite> fplane;
};
