/*
 * Moves points through a list of translation and rotation steps, forwards or back, and builds an
 * orthographic camera on that. A step is loaded into a working Ttranslate or Trotate, which then
 * changes the coordinates in place. Adding or removing steps clears the stack's planesValid flag,
 * and the transform that owns the stack rebuilds its cached planes on the next request. The camera
 * refills its stack for each viewpoint, so the viewpoint must be set before points are projected
 * or pixels are turned back into world points.
 */
#include "terrain3d/r_trans.h"

#include "platform/p_types.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double radPerDeg = M_PI / 180.0;
}  // namespace

// ---------------------------------------------------------------- steps

void TtransRec::setRad(double value) {
  frad = value;
  fsin = std::sin(-value);
  fcos = std::cos(-value);
}

void Ttranslate::load(const TtransRec& step) {
  dx = step.x;
  dy = step.y;
  dz = step.z;
}

void Ttranslate::apply(double& x, double& y, double& z) const {
  x += dx;
  y += dy;
  z += dz;
}

void Ttranslate::reverse(double& x, double& y, double& z) const {
  x -= dx;
  y -= dy;
  z -= dz;
}

// Overwrites every field, so nothing of the previously loaded step is left in a working copy that
// serves a whole stack.
void Trotate::load(const TtransRec& step) {
  axis = step.transType;
  angle = step.rad();
  sn = step.sinNeg();
  cs = step.cosNeg();
  cx = step.x;
  cy = step.y;
  cz = step.z;
  multiply = step.multiply;
}

namespace {
// (p, q) about the centre (cp, cq) turned by θ given its sine and cosine: p' = a·c + b·s,
// q' = -a·s + b·c
inline void turn(double& p, double& q, double cp, double cq, double m, double s, double c) {
  // Both offsets are taken before either result is written, because p and q are references and the
  // second line still needs the old p. The factor m scales these two coordinates only; the one
  // along the axis keeps its value.
  double a = (p - cp) * m, b = (q - cq) * m;
  p = a * c + b * s + cp;
  q = -a * s + b * c + cq;
}
// Undoes turn by dividing out m and rotating by the opposite angle. Scaling both coordinates
// equally commutes with the rotation, so the division may come first. m must not be 0.
inline void unturn(double& p, double& q, double cp, double cq, double m, double s, double c) {
  double a = (p - cp) / m, b = (q - cq) / m;
  p = a * c - b * s + cp;
  q = a * s + b * c + cq;
}
}  // namespace

// An axis value outside the three rotations leaves the point as it is.
void Trotate::apply(double& x, double& y, double& z) const {
  // the stored pair belongs to -θ: sin θ = -sn, cos θ = cs
  const double s = -sn, c = cs;
  switch (axis) {
    case transAboutZ: turn(x, y, cx, cy, multiply, s, c); break;
    case transAboutX: turn(z, y, cz, cy, multiply, s, c); break;
    case transAboutY: turn(x, z, cx, cz, multiply, s, c); break;
    default: break;
  }
}

void Trotate::reverse(double& x, double& y, double& z) const {
  const double s = -sn, c = cs;
  switch (axis) {
    case transAboutZ: unturn(x, y, cx, cy, multiply, s, c); break;
    case transAboutX: unturn(z, y, cz, cy, multiply, s, c); break;
    case transAboutY: unturn(x, z, cx, cz, multiply, s, c); break;
    default: break;
  }
}

// ---------------------------------------------------------------- TtransStack

TtransStack::TtransStack() = default;
TtransStack::~TtransStack() = default;

// Clearing the flag here also covers translate and the rotations, which fill in their step only
// afterwards: the planes are not rebuilt until someone asks for them.
int32_t TtransStack::add() {
  steps_.push_back(std::make_unique<TtransRec>());
  planesValid = false;
  return getcount() - 1;
}

int32_t TtransStack::translate(double dx, double dy, double dz) {
  int32_t i = add();
  TtransRec& r = *steps_[static_cast<size_t>(i)];
  r.transType = transTranslation;
  r.x = dx;
  r.y = dy;
  r.z = dz;
  return i;
}

namespace {
// The centre stays at the origin and multiply at 1, the defaults of a new step. For another
// centre, set x, y and z on the step at the returned index.
int32_t addRotation(TtransStack& s, int32_t type, double degrees) {
  int32_t i = s.add();
  TtransRec* r = s.getItem(i);
  r->transType = type;
  r->setRad(degrees * radPerDeg);
  return i;
}
}  // namespace

int32_t TtransStack::rotateAboutZ(double degrees) { return addRotation(*this, transAboutZ, degrees); }
int32_t TtransStack::rotateAboutX(double degrees) { return addRotation(*this, transAboutX, degrees); }
int32_t TtransStack::rotateAboutY(double degrees) { return addRotation(*this, transAboutY, degrees); }

// The index is not checked, and the stack keeps ownership: the pointer dies with its step. Writing
// through it does not clear planesValid, so whoever edits a step after planes were made must clear
// the flag too.
TtransRec* TtransStack::getItem(int32_t index) const {
  return steps_[static_cast<size_t>(index)].get();
}

// Frees the child stacks as well, so pointers from addChildStack are dead afterwards. A cleared
// child keeps its own parent link and still applies the parent's steps.
void TtransStack::clear() {
  steps_.clear();
  children_.clear();
  planesValid = false;
}

// Needs at least one step, since pop_back on an empty vector is undefined.
void TtransStack::undoLast() {
  steps_.pop_back();
  planesValid = false;
}

// Passing the index that translate or a rotation returned removes that step and all later ones.
// The target must not be negative, or the loop would pop an empty vector.
void TtransStack::undoToTarget(int32_t target) {
  while (getcount() > target) steps_.pop_back();
  planesValid = false;
}

TtransStack* TtransStack::addChildStack() {
  children_.push_back(std::make_unique<TtransStack>());
  TtransStack* child = children_.back().get();
  child->parent_ = this;
  // Fixes how many parent steps the child uses: with 2 steps now, a third added to the parent
  // later does not reach this child.
  child->parentCount_ = getcount();
  return child;
}

void TtransStack::applyFirst(int32_t count, Ttranslate& t, Trotate& r, double& x, double& y, double& z) const {
  if (parent_) parent_->applyFirst(parentCount_, t, r, x, y, z);
  // The second test matters when a parent has been cut back below the count its child remembers.
  for (int32_t i = 0; i < count && i < getcount(); ++i) {
    const TtransRec& step = *steps_[static_cast<size_t>(i)];
    if (step.transType == transTranslation) {
      t.load(step);
      t.apply(x, y, z);
    } else {
      r.load(step);
      r.apply(x, y, z);
    }
  }
}

// Runs the exact opposite order of applyFirst: own steps from last to first, then the parent's.
// Take a translation by (1, 0, 0) followed by 90° about z: the origin goes to (1, 0, 0), then (0,
// -1, 0). Undoing the rotation first gives (1, 0, 0) again, and the translation then gives the
// origin.
void TtransStack::reverseFirst(int32_t count, Ttranslate& t, Trotate& r, double& x, double& y, double& z) const {
  for (int32_t i = std::min(count, getcount()) - 1; i >= 0; --i) {
    const TtransRec& step = *steps_[static_cast<size_t>(i)];
    if (step.transType == transTranslation) {
      t.load(step);
      t.reverse(x, y, z);
    } else {
      r.load(step);
      r.reverse(x, y, z);
    }
  }
  if (parent_) parent_->reverseFirst(parentCount_, t, r, x, y, z);
}

void TtransStack::apply(Ttranslate& t, Trotate& r, double& x, double& y, double& z) const {
  applyFirst(getcount(), t, r, x, y, z);
}
void TtransStack::reverse(Ttranslate& t, Trotate& r, double& x, double& y, double& z) const {
  reverseFirst(getcount(), t, r, x, y, z);
}
// Local working copies keep this call independent of the pair that Ttransform shares among its own
// calls, which every step overwrites.
void TtransStack::apply(double& x, double& y, double& z) const {
  Ttranslate t;
  Trotate r;
  apply(t, r, x, y, z);
}
void TtransStack::reverse(double& x, double& y, double& z) const {
  Ttranslate t;
  Trotate r;
  reverse(t, r, x, y, z);
}

// ---------------------------------------------------------------- TlocalPlane

namespace {
// The vector must have some length; a zero vector would become 0/0, not a number.
void normalise(double& x, double& y, double& z) {
  double l = std::sqrt(x * x + y * y + z * z);
  if (l != 1) {
    x /= l;
    y /= l;
    z /= l;
  }
}
}  // namespace

// The three points are the origin and one point along each axis, and must not lie on one line. The
// first init derives A, B and C, which are read for the normal before the second init replaces
// them. The axes are scaled to unit length but not made perpendicular.
void TlocalPlane::init(double ox, double oy, double oz, double xx, double xy, double xz, double yx, double yy,
                       double yz) {
  TplaneMin::init(ox, oy, oz, xx, xy, xz, yx, yy, yz);
  localRec r;
  r.ox = ox, r.oy = oy, r.oz = oz;
  r.ax = xx - ox, r.ay = xy - oy, r.az = xz - oz;
  r.bx = yx - ox, r.by = yy - oy, r.bz = yz - oz;
  normalise(r.ax, r.ay, r.az);
  normalise(r.bx, r.by, r.bz);
  r.nx = A, r.ny = B, r.nz = C;
  normalise(r.nx, r.ny, r.nz);
  frame = r;
  // the plane itself with its unit normal
  TplaneMin::init(ox, oy, oz, r.nx, r.ny, r.nz);
}

// Dot products with the axes undo toWorld only when the axes are perpendicular, so the points
// given to init should form a right angle at the origin.
void TlocalPlane::toLocal(double x, double y, double z, double& lx, double& ly, double& lz) const {
  const localRec& f = frame;
  double dx = x - f.ox, dy = y - f.oy, dz = z - f.oz;
  lx = dx * f.ax + dy * f.ay + dz * f.az;
  ly = dx * f.bx + dy * f.by + dz * f.bz;
  lz = dx * f.nx + dy * f.ny + dz * f.nz;
}

void TlocalPlane::toWorld(double lx, double ly, double lz, double& x, double& y, double& z) const {
  const localRec& f = frame;
  x = f.ox + lx * f.ax + ly * f.bx + lz * f.nx;
  y = f.oy + lx * f.ay + ly * f.by + lz * f.ny;
  z = f.oz + lx * f.az + ly * f.bz + lz * f.nz;
}

bool TlocalPlane::lineintersects(double x1, double y1, double z1, double x2, double y2, double z2, double& u) const {
  return lineIntersects(abcdRec{A, B, C, D}, x1, y1, z1, x2, y2, z2, u);
}

// Takes the frame as it is, without normalising, so it should come from save or already have unit
// axes.
void TlocalPlane::load(const localRec& r) {
  frame = r;
  TplaneMin::init(r.ox, r.oy, r.oz, r.nx, r.ny, r.nz);
}

// ---------------------------------------------------------------- Ttransform

Ttransform::Ttransform()
    : fstack(std::make_unique<TtransStack>()),
      ftranslate(std::make_unique<Ttranslate>()),
      frotate(std::make_unique<Trotate>()),
      pxy(std::make_unique<TplaneLite>()),
      pyz(std::make_unique<TplaneLite>()),
      pzx(std::make_unique<TplaneLite>()),
      local(std::make_unique<TlocalPlane>()) {}

Ttransform::~Ttransform() = default;

// Sends the origin and the three unit points through the stack and lays a plane through each pair
// of axes. Dropping localValid here is what makes getLocalPlane notice a changed stack.
void Ttransform::makePlanes() {
  if (fstack->planesValid) return;
  double o[3] = {0, 0, 0}, ux[3] = {1, 0, 0}, uy[3] = {0, 1, 0}, uz[3] = {0, 0, 1};
  for (double* p : {o, ux, uy, uz}) transform(p[0], p[1], p[2]);
  pxy->init(o[0], o[1], o[2], ux[0], ux[1], ux[2], uy[0], uy[1], uy[2]);
  pyz->init(o[0], o[1], o[2], uy[0], uy[1], uy[2], uz[0], uz[1], uz[2]);
  pzx->init(o[0], o[1], o[2], uz[0], uz[1], uz[2], ux[0], ux[1], ux[2]);
  fstack->planesValid = true;
  localValid = false;
}

TplaneLite& Ttransform::getPlane() {
  makePlanes();
  return *pxy;
}

abcdRec Ttransform::getAbcd() {
  TplaneLite& p = getPlane();
  return abcdRec{p.A, p.B, p.C, p.D};
}

void Ttransform::transformToLocalXY(double x, double y, double z, double& lx, double& ly) {
  makePlanes();
  lx = pyz->distanceFromPlane(x, y, z);
  ly = pzx->distanceFromPlane(x, y, z);
}

// Uses the reverse transform, unlike getPlane: this is the world frame that the stack carries onto
// the x-y plane. After a single translation by (0, 0, 5), getPlane lies at z = 5 and this frame's
// origin at z = -5. makePlanes has to run before localValid is tested.
TlocalPlane& Ttransform::getLocalPlane() {
  makePlanes();
  if (!localValid) {
    double o[3] = {0, 0, 0}, ux[3] = {1, 0, 0}, uy[3] = {0, 1, 0};
    for (double* p : {o, ux, uy}) reverseTransform(p[0], p[1], p[2]);
    local->init(o[0], o[1], o[2], ux[0], ux[1], ux[2], uy[0], uy[1], uy[2]);
    localValid = true;
  }
  return *local;
}

// ---------------------------------------------------------------- TorthoGraphic3

TorthoGraphic3::TorthoGraphic3() : ftrans(std::make_unique<Ttransform>()), fplane(std::make_unique<TplaneLite>()) {}
TorthoGraphic3::~TorthoGraphic3() = default;

// Moves the eye to the origin, then turns the view so that the centre lies straight ahead. With
// centre 0, bearing 90, tilt 0 and range 10 the eye is at (10, 0, 0); the translation takes the
// centre to (-10, 0, 0) and the 90° turn to (0, 10, 0), a depth equal to the range. The range must
// not be 0, as A, B and C divide by it.
void TorthoGraphic3::setViewpoint(double cxi, double cyi, double czi, double bearingDeg, double tiltDeg,
                                  double rangei) {
  cx = cxi, cy = cyi, cz = czi;
  range = rangei;
  tilt = tiltDeg * radPerDeg;
  bearing = bearingDeg * radPerDeg;
  z0 = cz + range * std::sin(tilt);
  horizontal = range * std::cos(tilt);
  x0 = cx + horizontal * std::sin(bearing);
  y0 = cy + horizontal * std::cos(bearing);
  TtransStack& s = ftrans->stack();
  s.clear();
  s.translate(-x0, -y0, -z0);
  s.rotateAboutZ(180 - bearingDeg);
  s.rotateAboutX(tiltDeg);
  A = (x0 - cx) / range;
  B = (y0 - cy) / range;
  C = (z0 - cz) / range;
  fplane->TplaneMin::init(x0, y0, z0, A, B, C);
}

bool TorthoGraphic3::screenXY(const TRect& box, double& xd, double& yd, double& depth, double x, double y, double z,
                              double mp) const {
  transform(x, y, z);
  xd = (box.left + static_cast<double>(box.right)) / 2 + x / mp;
  // Subtracted because rows grow downwards while z grows upwards; mp is world units per pixel.
  // Depth plays no part in the result, so a point behind the eye can still answer true.
  yd = (box.top + static_cast<double>(box.bottom)) / 2 - z / mp;
  depth = y;
  return xd >= box.left && xd < box.right && yd >= box.top && yd < box.bottom;
}

bool TorthoGraphic3::screenXY(const TRect& box, int32_t& xi, int32_t& yi, double& depth, double x, double y, double z,
                              double mp) const {
  double xd, yd;
  screenXY(box, xd, yd, depth, x, y, z, mp);
  // to the nearest pixel, halves to the even neighbour
  xi = static_cast<int32_t>(std::lrint(xd));
  yi = static_cast<int32_t>(std::lrint(yd));
  // Tests the rounded pixel, so the answer can differ from the other overload: with right = 100,
  // 99.6 is inside there but rounds to 100 and is outside here.
  return xi >= box.left && xi < box.right && yi >= box.top && yi < box.bottom;
}

void TorthoGraphic3::worldFromScreen(const TRect& box, int32_t xi, int32_t yi, double depth, double mp, double& x,
                                     double& y, double& z) const {
  x = (xi - (box.left + static_cast<double>(box.right)) / 2) * mp;
  y = depth;
  z = ((box.top + static_cast<double>(box.bottom)) / 2 - yi) * mp;
  reverseTransform(x, y, z);
}

double TorthoGraphic3::worldFromScreen(const TRect& box, int32_t xi, int32_t yi, double mp, const TplaneMin& plane,
                                       double& x, double& y, double& z) const {
  double sx, sy, sz;
  worldFromScreen(box, xi, yi, 0, mp, sx, sy, sz);
  double u = 0;
  // The ray starts at depth 0, level with the eye, and runs along -(A, B, C) towards the centre's
  // side. That vector has unit length, so u is a distance in world units.
  if (!lineIntersects(abcdRec{plane.A, plane.B, plane.C, plane.D}, sx, sy, sz, sx - A, sy - B, sz - C, u)) {
    x = sx, y = sy, z = sz;
    return -1;
  }
  x = sx - u * A;
  y = sy - u * B;
  z = sz - u * C;
  return u;
}
