/*
 * Converts between world positions and the pixels of one drawing surface, and keeps the centre,
 * rotation and scale this rests on. The scale leads: setmp and setppmm end in setscale, which
 * derives the metres per pixel and the snap distance from it. Points are turned about the centre,
 * then shifted and divided by the metres per pixel; worldXY undoes this in reverse order. Lines
 * and polygons go through the same point conversion and leave their pixel bounds in xyBox and
 * rawXYbox. Zooming, history and restoring set the centre first and the scale last, so that
 * setscale records and reports the finished view.
 */
#include "geometry/r_base_view.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_units.h"
#include "services/r_base.h"
#include "services/r_date.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double degToRad = std::numbers::pi / 180;

// nearest whole pixel, halves to even; positions beyond the integer range stay at its edge
int32_t toPixel(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  v = std::nearbyint(v);
  // The range is tested before the cast, because casting a double outside the int32_t range is
  // undefined.
  return v <= lo ? std::numeric_limits<int32_t>::min() : v >= hi ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

// turns (x, y) about (cx, cy) so that its bearing from there grows by angle (radians)
void turnAbout(double cx, double cy, double angle, double& x, double& y) {
  double r = Ttrig::getdistance(x - cx, y - cy);
  // The bearing runs clockwise from the y axis, matching sin for x and cos for y below: a point
  // due north of the centre turned by 90 degrees ends due east.
  double phi = Ttrig::arcTan(x - cx, y - cy) + angle;
  x = cx + r * std::sin(phi);
  y = cy + r * std::cos(phi);
}

}  // namespace

Tview::Tview() {
  // Must come before setscale, which divides by fppmm.
  fppmm = screenPpmm();
  fIsScreen = true;
  snapPixels = 3;
  setscale(10000);
  magnify = 1;
  units = ::units.get();
}

Tview::~Tview() { clear(); }

void Tview::clear() {
  views.clear();
  xyValues.clear();
  extent = boxrec{};
  magnify = 1;
  fLongTime.reset();
}

TlongTime& Tview::getLongTime() {
  if (!fLongTime) fLongTime = std::make_unique<TlongTime>();
  return *fLongTime;
}

// ---------------------------------------------------------------- scale

void Tview::setscale(double value) {
  fscale = value;
  // Written as a negation so that NaN, too, becomes the smallest scale.
  if (!(fscale >= 0.001)) fscale = 0.001;
  if (neatScale) fscale = Tunits::NeatScale(fscale);
  // Metres per pixel: at scale 10000 and 4 pixels per millimetre, 10000 / 4000 = 2.5.
  fmp = fscale / (fppmm * 1000);
  // A separate vertical resolution does not survive a change of scale; whoever wants one sets mpy
  // afterwards.
  mpy = 0;
  fsnap = snapPixels * fmp;
  if (onScale) {
    // Views are recorded here only while onScale is set, and before the callback, which thus finds
    // this view in the history already.
    recordView();
    onScale(this);
  }
}

void Tview::setmp(double value) {
  // Provisional: setscale computes fmp again from the scale, so the lower limit or neat rounding
  // can leave a value other than the one asked for.
  fmp = value;
  setscale(value * 1000 * fppmm);
}

void Tview::setppmm(double value) {
  // a device without a positive size per pixel cannot be drawn on; the last one stays
  if (value > 0 && std::isfinite(value)) fppmm = value;
  fIsScreen = fppmm == screenPpmm();
  // The scale is kept and the metres per pixel follow: at 10000, going from 4 to 8 pixels per
  // millimetre halves 2.5 to 1.25.
  setscale(fscale);
}

// The four edges describe the box before rotation. Dividing by 2.0 keeps the half pixel of an odd
// width.
double Tview::leftx() const { return centrex - (width() / 2.0) * fmp; }
double Tview::rightx() const { return centrex + (width() / 2.0) * fmp; }
double Tview::topy() const { return centrey + (height() / 2.0) * (mpy != 0 ? mpy : fmp); }
double Tview::bottomy() const { return centrey - (height() / 2.0) * (mpy != 0 ? mpy : fmp); }

// ---------------------------------------------------------------- points

void Tview::screenXYd(double x, double y, double& xd, double& yd) const {
  // x and y are the function's own copies, so the turn does not reach the caller.
  if (rotation != 0) turnAbout(centrex, centrey, rotation * degToRad, x, y);
  double m = mpy != 0 ? mpy : fmp;
  xd = (x - leftx()) / fmp + box.left;
  yd = (topy() - y) / m + box.top;
}

void Tview::screenXY(double x, double y, int32_t& xi, int32_t& yi) const {
  double xd, yd;
  screenXYd(x, y, xd, yd);
  xi = toPixel(xd);
  yi = toPixel(yd);
}

void Tview::worldXY(double& x, double& y, double xi, double yi) const {
  double m = mpy != 0 ? mpy : fmp;
  x = leftx() + (xi - box.left) * fmp;
  y = topy() - (yi - box.top) * m;
  // The turn back comes last because screenXYd turns first; the edges used above belong to the
  // unrotated box.
  rotateXY(x, y);
}

void Tview::rotateXY(double& x, double& y) const {
  if (rotation != 0) turnAbout(centrex, centrey, -rotation * degToRad, x, y);
}

// ---------------------------------------------------------------- lines and polygons

void Tview::screenXYd(const Txyvalues& world, Txyvalues& screen) const {
  screen.resize(world.size());
  for (size_t i = 0; i < world.size(); ++i) screenXYd(world[i].x, world[i].y, screen[i].x, screen[i].y);
}

void Tview::widenBox(int32_t xi, int32_t yi, bool first) {
  // The first pixel replaces the box left by an earlier line instead of widening it.
  if (first) {
    xyBox = TRect{xi, yi, xi, yi};
    return;
  }
  xyBox.left = std::min(xyBox.left, xi);
  xyBox.top = std::min(xyBox.top, yi);
  xyBox.right = std::max(xyBox.right, xi);
  xyBox.bottom = std::max(xyBox.bottom, yi);
}

void Tview::finishBoxes() {
  // The raw bounds are taken before clipping. Clipped bounds can end up inverted: a line at pixels
  // 120 to 150 in a box ending at 100 gets left 120 and right 100.
  rawXYbox = xyBox;
  xyBox.left = std::max(xyBox.left, box.left);
  xyBox.top = std::max(xyBox.top, box.top);
  xyBox.right = std::min(xyBox.right, box.right);
  xyBox.bottom = std::min(xyBox.bottom, box.bottom);
}

bool Tview::screenXY(const Txyvalues& xy, Tpoints& a) {
  a.resize(xy.size());
  size_t kept = 0;
  for (const auto& p : xy) {
    int32_t xi, yi;
    screenXY(p.x, p.y, xi, yi);
    // Compares with the last kept pixel alone, so a line may return to a pixel it left earlier.
    if (kept > 0 && a[kept - 1].x == xi && a[kept - 1].y == yi) continue;
    widenBox(xi, yi, kept == 0);
    a[kept++] = TPoint{xi, yi};
  }
  a.resize(kept);
  finishBoxes();
  return kept > 1;
}

namespace {
const Txyvalues& ringOf(const TpolyXyValues& xy, size_t i) { return xy[i]; }
// Lets the template below serve lists of rings and lists of pointers alike; a null pointer counts
// as an empty ring.
const Txyvalues& ringOf(const TPpolyXYvalues& xy, size_t i) {
  static const Txyvalues none;
  return xy[i] ? *xy[i] : none;
}
}  // namespace

template <class Rings>
int32_t Tview::ringsToPixels(const Rings& xy, Tpoints& a, TiList& polys, bool onlyGrow, int32_t& ringsKept) {
  size_t total = 0;
  for (size_t r = 0; r < xy.size(); ++r) total += ringOf(xy, r).size();
  // total is the most pixels that can be kept, so the writes by index below stay within the list.
  // With onlyGrow a longer buffer keeps its old tail, and the returned counts, not the sizes, mark
  // the valid part.
  if (!onlyGrow || a.size() < total) a.resize(total);
  if (!onlyGrow || polys.size() < xy.size()) polys.resize(xy.size());
  int32_t kept = 0, ringStart = 0;
  ringsKept = 0;
  for (size_t r = 0; r < xy.size(); ++r) {
    const Txyvalues& ring = ringOf(xy, r);
    int32_t n = static_cast<int32_t>(ring.size());
    // The first ring is exempt here and below: the outline stays even when it shrinks to a single
    // pixel.
    if (r > 0 && n < 4) continue;   // a hole too small to draw
    for (int32_t i = 0; i < n; ++i) {
      int32_t xi, yi;
      screenXY(ring[i].x, ring[i].y, xi, yi);
      if (!(kept > 0 && a[kept - 1].x == xi && a[kept - 1].y == yi)) {
        widenBox(xi, yi, kept == 0);
        a[kept++] = TPoint{xi, yi};
      }
      if (i == n - 1) {
        int32_t ringKept = kept - ringStart;
        polys[ringsKept] = ringKept;
        // A collapsed hole is taken back by rewinding kept, and the next ring overwrites its
        // pixels. After an outline of 5 pixels, a hole of 6 points that yields 3 pixels moves kept
        // from 8 back to 5, and its entry in polys is reused.
        if (r > 0 && ringKept <= 3 && ringKept < n)
          kept = ringStart;
        else
          ++ringsKept;
        ringStart = kept;
      }
    }
  }
  if (!onlyGrow) {
    a.resize(kept);
    polys.resize(ringsKept);
  }
  finishBoxes();
  return kept;
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys) {
  int32_t rings;
  ringsToPixels(xy, a, polys, false, rings);
  return rings > 0;
}

bool Tview::screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys) {
  int32_t rings;
  ringsToPixels(xy, a, polys, false, rings);
  return rings > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int32_t& aCnt, int32_t& pCnt) {
  aCnt = ringsToPixels(xy, a, polys, true, pCnt);
  return pCnt > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, int32_t& xi, int32_t& yi) const {
  if (xy.empty() || xy[0].empty()) return false;
  screenXY(xy[0][0].x, xy[0][0].y, xi, yi);
  return true;
}

// ---------------------------------------------------------------- extents

namespace {
void cornersBox(const double (&c)[4][2], double& x1, double& y1, double& x2, double& y2) {
  x1 = x2 = c[0][0];
  y1 = y2 = c[0][1];
  for (const auto& p : c) {
    x1 = std::min(x1, p[0]);
    x2 = std::max(x2, p[0]);
    y1 = std::min(y1, p[1]);
    y2 = std::max(y2, p[1]);
  }
}
}  // namespace

void Tview::bounds(double& x1, double& y1, double& x2, double& y2) const {
  if (rotation == 0) {
    x1 = leftx();
    y1 = bottomy();
    x2 = rightx();
    y2 = topy();
    return;
  }
  // With rotation the result is the upright rectangle around the turned box, larger than what is
  // visible: a square view of 100 m turned by 45 degrees gives about 141 m each way.
  double c[4][2];
  worldXY(c[0][0], c[0][1], box.left, box.top);
  worldXY(c[1][0], c[1][1], box.right, box.top);
  worldXY(c[2][0], c[2][1], box.left, box.bottom);
  worldXY(c[3][0], c[3][1], box.right, box.bottom);
  cornersBox(c, x1, y1, x2, y2);
}

void Tview::RotatedExtent(double& x1, double& y1, double& x2, double& y2) const {
  // Reaches the same rectangle as bounds, but from the world edges instead of the box corners.
  double c[4][2] = {{leftx(), topy()}, {rightx(), topy()}, {rightx(), bottomy()}, {leftx(), bottomy()}};
  for (auto& p : c) rotateXY(p[0], p[1]);
  cornersBox(c, x1, y1, x2, y2);
}

bool Tview::InView(double x, double y, int32_t marginPx) const {
  int32_t xi, yi;
  screenXY(x, y, xi, yi);
  const TRect grown{box.left - marginPx, box.top - marginPx, box.right + marginPx, box.bottom + marginPx};
  return Tos::PtInRect(grown, xi, yi);
}

bool Tview::needsClip(double x1, double y1, double x2, double y2, int32_t marginPx) const {
  if (rotation == 0) {
    // The margin in metres: 10 pixels at 2.5 m per pixel are 25 m.
    double d = marginPx * fmp;
    return !(x1 >= leftx() - d && y1 >= bottomy() - d && x2 <= rightx() + d && y2 <= topy() + d);
  }
  // Testing the four corners is enough, since a rectangle whose corners lie in a convex box lies
  // wholly within it.
  return !(InView(x1, y1, marginPx) && InView(x1, y2, marginPx) && InView(x2, y2, marginPx) &&
           InView(x2, y1, marginPx));
}

// ---------------------------------------------------------------- zooming

void Tview::ZoomToExtentPlus(double marginFactor) {
  // Refuses an empty or inverted extent and, through the negation, one holding NaN.
  if (!(extent.left < extent.right && extent.bottom < extent.top)) return;
  // a box without pixels has no scale at which anything fits
  if (width() <= 0 || height() <= 0) return;
  centrex = (extent.left + extent.right) / 2;
  centrey = (extent.bottom + extent.top) / 2;
  double w = extent.right - extent.left, h = extent.top - extent.bottom;
  double mp;
  if (rotation == 0) {
    // The larger demand wins so that both directions fit: 2000 by 1000 m on 800 by 600 pixels
    // needs 2.5 and 1.67, giving 2.5.
    mp = Ttrig::greatest(w / width(), h / height());
  } else {
    double half = Ttrig::getdistance(extent.left, extent.top, extent.right, extent.bottom) / 2;
    double a = Ttrig::arcTan(w, h);
    double turn = rotation * degToRad;
    // Bearings from the centre to the top right, bottom right, bottom left and top left corners;
    // adding the rotation gives the corners as they appear on the surface.
    double angles[4] = {a, std::numbers::pi - a, std::numbers::pi + a, -a};
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int k = 0; k < 4; ++k) {
      double cx = centrex + half * std::sin(angles[k] + turn), cy = centrey + half * std::cos(angles[k] + turn);
      if (k == 0 || cx < minx) minx = cx;
      if (k == 0 || cx > maxx) maxx = cx;
      if (k == 0 || cy < miny) miny = cy;
      if (k == 0 || cy > maxy) maxy = cy;
    }
    mp = Ttrig::greatest((maxx - minx) / width(), (maxy - miny) / height());
  }
  // Rounded to a neat scale even when neatScale is off. A marginFactor of 1.1 asks for a tenth
  // more metres per pixel before rounding.
  setscale(Tunits::NeatScale(mp * fppmm * 1000 * marginFactor));
}

void Tview::ZoomToExtent() {
  if (!(extent.left < extent.right && extent.bottom < extent.top)) return;
  if (width() <= 0 || height() <= 0) return;
  centrex = (extent.left + extent.right) / 2;
  centrey = (extent.bottom + extent.top) / 2;
  rotation = 0;
  setmp(Ttrig::greatest((extent.right - extent.left) / width(), (extent.top - extent.bottom) / height()));
}

// ---------------------------------------------------------------- history and saved states

void Tview::recordView() {
  if (!recordViews) return;
  if (!views.empty()) {
    const xyzrec& last = views.back();
    // A view equal to the last one is not stored again; rotation is no part of the history.
    if (last.x == centrex && last.y == centrey && last.z == fmp) return;
  }
  views.push_back(xyzrec{centrex, centrey, fmp});
}

void Tview::GoToPriorView() {
  if (!recordViews || views.size() < 2) return;
  // The last entry is the current view and the one before it the target. Both are cut off, and
  // setmp records the target again when onScale is set: A, B, C becomes A, then A, B. The entry is
  // copied first because resize destroys it.
  size_t i = views.size() - 2;
  xyzrec prior = views[i];
  centrex = prior.x;
  centrey = prior.y;
  views.resize(i);
  setmp(prior.z);
}

void Tview::saveView(ViewRec& v) const {
  v.centrex = centrex;
  v.centrey = centrey;
  v.rotation = rotation;
  v.ppmm = fppmm;
  v.box = box;
  v.scale = fscale;
  v.canvas = canvas;
}

void Tview::restoreView(const ViewRec& v) {
  box = v.box;
  // Scales once with the old scale and centre; the later setscale puts the saved scale in place,
  // so a set onScale is called twice. The device resolution has to be known before that last step.
  setppmm(v.ppmm);
  rotation = v.rotation;
  centrex = v.centrex;
  centrey = v.centrey;
  setscale(v.scale);
  canvas = v.canvas;
}

bool Tview::equalView(const ViewRec& v) const {
  // Exact comparison; resolution and canvas are left out.
  return centrex == v.centrex && centrey == v.centrey && rotation == v.rotation && fscale == v.scale && box == v.box;
}

// Tells a drag from a click: up to 3 pixels in either direction count as standing still.
bool Tview::reallyMoved() const { return std::abs(cursorx - downx) > 3 || std::abs(cursory - downy) > 3; }

void Tview::assign(const Tview& source) {
  if (&source == this) return;
  canvas = source.canvas;
  // The fields are written directly, without setscale, so nothing is rounded, recorded or
  // reported. A zero in the source is replaced by a value derived from the others, which is why
  // resolution, metres per pixel and scale come in this order.
  fppmm = source.fppmm != 0 ? source.fppmm : screenPpmm();
  fmp = source.fmp != 0 ? source.fmp : source.fscale / (fppmm * 1000);
  fscale = source.fscale != 0 ? source.fscale : fmp * 1000 * fppmm;
  centrex = source.centrex;
  centrey = source.centrey;
  worldx = source.worldx;
  worldy = source.worldy;
  cursorx = source.cursorx;
  cursory = source.cursory;
  box = source.box;
  rotation = source.rotation;
  crop = source.crop;
  tag = source.tag;
  mpy = source.mpy;
  extent = source.extent;
  xyValues = source.xyValues;
  if (source.fLongTime)
    getLongTime().assign(source.fLongTime.get());
  else
    fLongTime.reset();
}

double Tview::screenPpmm() const {
  // the services object knows the screen; before it exists a standard 96 DPI screen is assumed
  return os ? os->screenPPMM() : 96 / 25.4;
}
