/*
 * Draws a power line's pylons and hanging wires into the landscape bitmap, hiding what lies behind
 * nearer things by a depth buffer. draw first has drawPylon compute the model points of each
 * pylon, then joins neighbours with doWires, which reads those stored points, so the order
 * matters. Points reach the screen through the layer's onNeedScreenXY callback, with the pending
 * fields as its input and output. Pixels drawn by DrawLine pass the depth test in setPixel and
 * take the current colour, so colour must be set before each group of lines.
 */
#include "geometry/r_base_trig.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_options.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double radiansPerDegree = std::numbers::pi / 180;
constexpr Tbgr grey(uint8_t v) { return Tbgr{v, v, v}; }
// The lattice numbering is 0-11 for the legs, 12-15 and 38-41 for midpoints, 16-33 for three arms
// of six points and 34-37 for the legs at a sixth of the height. doWires relies on these indices
// too.
constexpr int latticePoints = 42, teePoints = 12;
}  // namespace

TpowerLine::TpowerLine() : linear(std::make_unique<Tlinear>()) { linear->setType(featurePowerLine); }

TpowerLine::~TpowerLine() = default;

std::string TpowerLine::getOption(const std::string& key) const {
  if (key == "all") return "height=" + getOption("height") + ",pylon=" + getOption("pylon") + "," + linear->getOption("line", "all");
  if (key == "height") return Tos::DoubleToStrUK(1, pylonHeight);
  if (key == "pylon") return std::to_string(fPylon);
  // The five characters of "line." are cut off and the rest is a key of the line style.
  if (key.rfind("line.", 0) == 0) return linear->getOption(key.substr(5));
  return "";
}

void TpowerLine::setOption(const std::string& key, const std::string& value) {
  if (key == "height") pylonHeight = s3options::number(value);
  else if (key == "pylon") fPylon = s3options::integer(value);
  else if (key.rfind("line.", 0) == 0) linear->setOption(key.substr(5), value);
}

void TpowerLine::setPixel(int32_t col, int32_t row, Tbgr c, double distance) {
  if (!depth->inView(col, row)) return;
  // At equal distance the pixel already there stays. Written as a negation, the test also drops a
  // distance that is not a number.
  if (!(distance < depth->getitem(col, row))) return;
  depth->setitem(col, row, distance);
  bm->setPixel(col, row, c);
}

// Steps along the longer axis, so the line has no gaps, and interpolates the other: from (0,0) to
// (10,4) the pixel at x = 5 has y = 2. The whole line shares one distance. Ends that fall on the
// same pixel draw nothing.
void TpowerLine::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance) {
  if (x1 == x2 && y1 == y2) return;
  // 64 bits, because the difference of two far-off 32-bit coordinates could overflow. Clipping
  // moves only the start of the stepping; the interpolation still runs from the original end, so
  // the slope is kept.
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  // a model point far off the screen gives a long line: only the part over the buffer is
  // stepped, since the pixels beyond it would fall away
  if (std::llabs(dx) < std::llabs(dy)) {
    const int64_t step = dy > 0 ? 1 : -1;
    int64_t from = y1, to = int64_t(y2) - step;   // y2 itself is left to the end pixel
    if (step > 0) from = std::max<int64_t>(from, 0), to = std::min<int64_t>(to, depth->rows() - 1);
    else from = std::min<int64_t>(from, depth->rows() - 1), to = std::max<int64_t>(to, 0);
    for (int64_t y = from; step > 0 ? y <= to : y >= to; y += step)
      setPixel(roundEven(x1 + double(dx) * double(y - y1) / double(dy)), static_cast<int32_t>(y), colour, distance);
  } else {
    const int64_t step = dx > 0 ? 1 : -1;
    int64_t from = x1, to = int64_t(x2) - step;
    if (step > 0) from = std::max<int64_t>(from, 0), to = std::min<int64_t>(to, depth->cols() - 1);
    else from = std::min<int64_t>(from, depth->cols() - 1), to = std::max<int64_t>(to, 0);
    for (int64_t x = from; step > 0 ? x <= to : x >= to; x += step)
      setPixel(static_cast<int32_t>(x), roundEven(y1 + double(dy) * double(x - x1) / double(dx)), colour, distance);
  }
  setPixel(x2, y2, colour, distance);
}

void TpowerLine::project(TpylonRec& pylon, int index) {
  const xyzrec& m = pylon.xyz[static_cast<size_t>(index)];
  layer->pendingX = m.x;
  layer->pendingY = m.y;
  layer->pendingZ = m.z;
  if (layer->onNeedScreenXY) layer->onNeedScreenXY(layer);
  // Copied out at once, since the next projection overwrites the layer's pending fields.
  pylon.xy[static_cast<size_t>(index)] = TPoint{layer->pendingXi, layer->pendingYi};
}

// Polar placement about the pylon's foot, with the bearing clockwise from the y axis: r = 7 at 90
// degrees adds 7 to x and nothing to y.
void TpowerLine::place(TpylonRec& pylon, int index, double r, double bearing, double h) {
  const double b = bearing * radiansPerDegree;
  pylon.xyz[static_cast<size_t>(index)] = xyzrec{pylon.x + r * std::sin(b), pylon.y + r * std::cos(b), pylon.z + h};
  project(pylon, index);
}

// Places a point on the line square to the pylon's direction, negative offsets on the other side.
// draw must have set sing and cosg; for direction 0 they are 1 and 0, so the arms lie along x.
void TpowerLine::across(TpylonRec& pylon, int index, double offset, double h) {
  pylon.xyz[static_cast<size_t>(index)] =
      xyzrec{pylon.x + offset * pylon.sing, pylon.y + offset * pylon.cosg, pylon.z + h};
  project(pylon, index);
}

// Both points must already be placed, as their screen positions are averaged instead of projecting
// the new point.
void TpowerLine::midpoint(TpylonRec& pylon, int index, int a, int b) {
  const xyzrec &p = pylon.xyz[static_cast<size_t>(a)], &q = pylon.xyz[static_cast<size_t>(b)];
  pylon.xyz[static_cast<size_t>(index)] = xyzrec{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
  const TPoint &s = pylon.xy[static_cast<size_t>(a)], &t = pylon.xy[static_cast<size_t>(b)];
  // the integer mean, rounded towards zero
  pylon.xy[static_cast<size_t>(index)] =
      TPoint{static_cast<int32_t>((int64_t(s.x) + t.x) / 2), static_cast<int32_t>((int64_t(s.y) + t.y) / 2)};
}

void TpowerLine::drawPylon(TpylonRec& pylon) {
  const double H = pylonHeight;
  if (fPylon == powerline_tee) {
    pylon.xyz.assign(teePoints, xyzrec{});
    pylon.xy.assign(teePoints, TPoint{});
    const double r = 0.35 * H;
    across(pylon, 0, 0, 0.97 * H);
    across(pylon, 11, 0, 0.95 * H);
    across(pylon, 1, r, H);
    across(pylon, 2, -r, H);
    across(pylon, 3, r, 0.7 * H);
    across(pylon, 4, r, 0.96 * H);
    across(pylon, 5, 1.3 * r, 0.83 * H);
    across(pylon, 6, 0.7 * r, 0.83 * H);
    across(pylon, 7, -r, 0.7 * H);
    across(pylon, 8, -r, 0.96 * H);
    across(pylon, 9, -1.3 * r, 0.83 * H);
    across(pylon, 10, -0.7 * r, 0.83 * H);
    // The return comes only after the points are computed, because a pylon out of view may still
    // hold the wires of a neighbour in view.
    if (!pylon.inview) return;
    colour = grey(255);
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {11, 1}, {11, 2}}) line(pylon, a, b);
    colour = grey(200);
    for (auto [a, b] : {std::pair{1, 4}, {5, 6}, {4, 5}, {4, 6}, {3, 5}, {3, 6}, {2, 8}, {9, 10}, {8, 9}, {8, 10}, {7, 9}, {7, 10}})
      line(pylon, a, b);
    colour = grey(255);
    // the mast, three pixels wide, from the foot's row up to the arms' row (none when the
    // arms project below the foot)
    const int32_t top = std::max(pylon.xy[0].y, 0);
    const int32_t bottom = std::min(pylon.yi, depth->rows() - 1);
    for (int32_t row = top; row <= bottom; ++row)
      for (int32_t col = pylon.xi - 1; col <= pylon.xi + 1; ++col) setPixel(col, row, colour, pylon.distance);
    return;
  }
  pylon.xyz.assign(latticePoints, xyzrec{});
  pylon.xy.assign(latticePoints, TPoint{});
  colour = grey(210);
  // Each leg narrows from radius 7 at the foot to 3 at a third of the height and 1 at the top.
  // Point 34 + i lies on the leg halfway up its lowest part: radius (7 + 3) / 2 = 5 at H / 6.
  for (int i = 0; i < 4; ++i) {
    const double b = pylon.direction + 45 + i * 90;
    place(pylon, 3 * i, 7, b, 0);
    place(pylon, 3 * i + 1, 3, b, H / 3);
    place(pylon, 3 * i + 2, 1, b, H);
    place(pylon, 34 + i, 5, b, H / 6);
  }
  for (int i = 0; i < 4; ++i) {
    midpoint(pylon, 12 + i, 34 + i, 34 + (i + 1) % 4);
    midpoint(pylon, 38 + i, 3 * i + 1, 3 * ((i + 1) % 4) + 1);
  }
  for (int i = 0; i < 4; ++i) {
    line(pylon, 3 * i, 3 * i + 1);
    line(pylon, 3 * i + 1, 3 * i + 2);
  }
  for (auto [a, b] : {std::pair{1, 4}, {4, 7}, {7, 10}, {10, 1}, {2, 5}, {5, 8}, {8, 11}, {11, 2}}) line(pylon, a, b);
  for (int i = 0; i < 3; ++i) {
    line(pylon, 3 * i, 12 + i);
    line(pylon, 12 + i, 3 * i + 3);
  }
  line(pylon, 9, 15);
  line(pylon, 15, 0);
  for (auto [a, b] : {std::pair{34, 35}, {35, 36}, {36, 37}}) line(pylon, a, b);
  for (int i = 0; i < 4; ++i) {
    // For i = 0 this closes the ring 34-35-36-37. After that the pairs brace each face: 38, the
    // midpoint at H / 3, joins 34 and 35, and so on, with 41 to 34 as the last.
    line(pylon, 37 + i, 34 + i);
    line(pylon, 34 + i, 38 + i);
  }
  line(pylon, 41, 34);
  struct Arm {
    int first;
    double r, h;
  };
  for (Arm arm : {Arm{16, 8.5, 0.7 * H}, Arm{22, 6, 0.9 * H}, Arm{28, 7, 0.5 * H}}) {
    // The rise of the arm towards the mast and the drop of its hangers: for r = 8.5 it is 7 / 3,
    // about 2.33. The hanger ends f + 4 and f + 5 are the points 20, 21, 26, 27, 32 and 33 that
    // carry the wires.
    const double o = (arm.r - 1.5) / 3;
    const int f = arm.first;
    across(pylon, f, arm.r, arm.h);
    across(pylon, f + 1, -arm.r, arm.h);
    across(pylon, f + 2, -1.5, arm.h + o);
    across(pylon, f + 3, 1.5, arm.h + o);
    across(pylon, f + 4, arm.r, arm.h - o);
    across(pylon, f + 5, -arm.r, arm.h - o);
    for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}}) line(pylon, f + a, f + b);
  }
}

void TpowerLine::doWires(int a, int b) {
  TpylonRec &pa = *p[static_cast<size_t>(a)], &pb = *p[static_cast<size_t>(b)];
  if (!layer->onNeedScreenXY) return;
  colour = grey(180);
  const double span = Ttrig::getdistance(pa.x, pa.y, pb.x, pb.y);
  static const int latticeWires[] = {20, 21, 26, 27, 32, 33}, teeWires[] = {3, 5, 6};
  const bool tee = fPylon == powerline_tee;
  const int* wires = tee ? teeWires : latticeWires;
  const int count = tee ? 3 : 6;
  auto at = [&](const xyzrec& P, const xyzrec& Q, double u, TPoint& s) {
    layer->pendingX = P.x + u * (Q.x - P.x);
    layer->pendingY = P.y + u * (Q.y - P.y);
    // The wire hangs in a half sine wave, with no drop at the pylons and span / sag in the middle.
    // A span of 200 with a sag of 20 drops 10, so a larger sag gives a tighter wire.
    layer->pendingZ = P.z + u * (Q.z - P.z) - std::sin(u * std::numbers::pi) * span / sag;
    layer->onNeedScreenXY(layer);
    s = TPoint{layer->pendingXi, layer->pendingYi};
    return xyrec{layer->pendingX, layer->pendingY};
  };
  for (int k = 0; k < count; ++k) {
    const xyzrec &P = pa.xyz[static_cast<size_t>(wires[k])], &Q = pb.xyz[static_cast<size_t>(wires[k])];
    TPoint s1, s2;
    xyrec g1 = at(P, Q, 0, s1);
    for (int n = 0; n < 10; ++n) {
      const xyrec g2 = at(P, Q, (n + 1) / 10.0, s2);
      // Each of the ten pieces gets its own distance, from the observer to the middle of the piece
      // on the ground plan, so a long wire can pass behind one thing and in front of another.
      const double d = Ttrig::getdistance(obx, oby, (g1.x + g2.x) / 2, (g1.y + g2.y) / 2);
      DrawLine(s1.x, s1.y, s2.x, s2.y, d);
      s1 = s2;
      g1 = g2;
    }
  }
}

void TpowerLine::draw(double value) {
  setproc("Draw");
  seterr(std::to_string(p.size()));
  dpp = value;
  for (auto& pylon : p) {
    const double g = (pylon->direction + 90) * radiansPerDegree;
    pylon->sing = std::sin(g);
    pylon->cosg = std::cos(g);
    drawPylon(*pylon);
  }
  // Written as j + 1 < size because size - 1 would wrap round for an empty line.
  for (size_t j = 0; j + 1 < p.size(); ++j)
    if (p[j]->inview || p[j + 1]->inview) doWires(static_cast<int>(j), static_cast<int>(j + 1));
  setproc("");
}
