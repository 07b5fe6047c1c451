#include "terrain3d/r_windBase.h"

#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "terrain3d/r_trans.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double radPerDeg = M_PI / 180.0;
constexpr double degPerRad = 57.29577951308232;

// a polygon's points with each point equal to the one before dropped
Tpoints withoutRepeats(std::initializer_list<TPoint> pts) {
  Tpoints out;
  for (const TPoint& p : pts)
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  return out;
}

double angleInPi(double a) {
  while (a > M_PI) a -= 2 * M_PI;
  while (a < -M_PI) a += 2 * M_PI;
  return a;
}
}  // namespace

// ---------------------------------------------------------------- one turbine

TturbineData::TturbineData()
    : bm(std::make_unique<Tbm24>()), savedBm(std::make_unique<Tbm24>()), buf(std::make_unique<Tdepth8>()) {
  setHeight(150);
}
TturbineData::~TturbineData() = default;

void TturbineData::setHeight(double value) {
  fheight = value;
  radius = value * 60 / 150;
  hubHeight = value - radius;
  apronRadius = value / 5;
}

// ---------------------------------------------------------------- layer settings

Tturbine::Tturbine() : bm(std::make_unique<Tbm24>()), grad(std::make_unique<Tgradient>()) {}
Tturbine::~Tturbine() = default;

std::string Tturbine::getOption(const std::string& key) const {
  if (key == "height") return Tos::DoubleToStrUK(1, height);
  if (key == "hub") return Tos::DoubleToStrUK(3, f);
  if (key == "apron") return Tos::DoubleToStrUK(1, apronradius);
  if (key == "direction") return Tos::DoubleToStrUK(1, windDirection);
  if (key == "all")
    return "height=" + getOption("height") + ",hub=" + getOption("hub") + ",apron=" + getOption("apron") +
           ",direction=" + getOption("direction");
  return "";
}

void Tturbine::setOption(const std::string& key, const std::string& value) {
  double v = 0;
  if (!Tos::StrToDoubleUK(value, v)) v = 0;
  if (key == "height") height = v;
  else if (key == "hub") f = v;
  else if (key == "apron") apronradius = v;
  else if (key == "direction") windDirection = v;
}

void Tturbine::clear() { a.clear(); }

// ---------------------------------------------------------------- sprite renderer

void Tturbine::load(double ox, double oy, double winddirection, TgobArray& g) {
  clear();
  for (int i = 0; i < g.count(); ++i) {
    Tgob* ob = g.item(i);
    // an object without a vertex has no place to stand: no turbine
    if (!ob || ob->xy.empty() || ob->xy[0].empty()) continue;
    auto t = std::make_unique<TturbineData>();
    t->setHeight(height);
    t->apronRadius = apronradius;
    t->hubHeight = height * f;
    t->radius = (1 - f) * height;
    t->x = ob->xy[0][0].x;
    t->y = ob->xy[0][0].y;
    t->z = ob->z;
    t->winddirection = winddirection;
    t->distance = std::hypot(t->x - ox, t->y - oy);
    double toTurbine = std::atan2(t->x - ox, t->y - oy);
    t->planRotation = angleInPi(winddirection * radPerDeg - toTurbine);
    a.push_back(std::move(t));
  }
}

// Tower and head as shaded triangles on black, or the rotor disk's blades, into the scratch
// sprite; pixel height and rotor radius come from the record.
void Tturbine::paintSprite(TturbineData& t, bool withTower) {
  int32_t r = std::max<int32_t>(1, pixelOf(t.pixelHt * (1 - f)));
  int32_t hub = t.pixelHt - r;
  TCanvas& cv = bm->cv();
  int32_t cx = bm->width() / 2;
  int32_t hy = withTower ? r : bm->height() / 2;
  if (withTower) {
    int32_t wb = std::max(1, t.pixelHt / 40), wt = std::max(1, t.pixelHt / 80);
    grad->GradientTriangle(cv, cx - wb, hy + hub, 0xC8C8C8, cx + wb, hy + hub, 0xFFFFFF, cx + wt, hy, 0xF0F0F0);
    grad->GradientTriangle(cv, cx - wb, hy + hub, 0xC8C8C8, cx - wt, hy, 0xE0E0E0, cx + wt, hy, 0xF0F0F0);
    int32_t head = std::max(1, t.pixelHt / 30);
    grad->GradientTriangle(cv, cx - head, hy - 1, 0xE0E0E0, cx + head, hy - 1, 0xFFFFFF, cx, hy + 1, 0xF0F0F0);
    return;
  }
  // the disk seen at planRotation shrinks across the line of sight
  double squeeze = std::fabs(std::cos(t.planRotation));
  cv.pen.color = 0xFFFFFF;
  for (int k = 0; k < 3; ++k) {
    double a = t.rotorAngle + k * 2 * M_PI / 3;
    cv.moveTo(cx, hy);
    cv.lineTo(cx + pixelOf(std::sin(a) * r * squeeze), hy - pixelOf(std::cos(a) * r));
  }
}

// The sprite's pixels that are not black, where the target is not nearer, each subject to
// onMaskOK; the distance is written as their depth.
void Tturbine::place(TturbineData& t, const TRect& box, int32_t leftx, int32_t topy) {
  if (!bm24 || !depth) return;
  // the last row is stamped 20 more rows downward, so a tower's foot reaches the ground below
  const int32_t extra = 20;
  for (int32_t r = box.top; r < box.bottom + extra; ++r) {
    int32_t sr = std::min(r, box.bottom - 1);
    for (int32_t c = box.left; c < box.right; ++c) {
      Tbgr p;
      bm->getPixel(c, sr, p);
      if (p.red == 0 && p.green == 0 && p.blue == 0) continue;
      int32_t x = leftx + c - box.left, y = topy + r - box.top;
      if (!depth->inView(x, y) || x >= bm24->width() || y >= bm24->height()) continue;
      if (depth->getitem(x, y) < t.distance) continue;
      pendingCol = x, pendingRow = y, pendingOK = true;
      if (onMaskOK) onMaskOK(this);
      if (!pendingOK) continue;
      bm24->setPixel(x, y, p);
      depth->setitem(x, y, t.distance);
    }
  }
}

void Tturbine::replace(TturbineData& t) {
  if (!bm24 || !depth) return;
  const TRect& b = t.diskBox;
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) {
      int32_t c = x - b.left, r = y - b.top;
      if (!depth->inView(x, y) || !t.buf->inView(c, r)) continue;
      pendingCol = x, pendingRow = y, pendingOK = true;
      if (onMaskOK) onMaskOK(this);
      if (!pendingOK) continue;
      Tbgr p;
      t.savedBm->getPixel(c, r, p);
      bm->setPixel(c, r, p);
      double d = t.buf->getitem(c, r);
      if (d != Tdepth8::unset) depth->setitem(x, y, d);
    }
}

void Tturbine::draw(int32_t pass, TgobArray&) {
  for (auto& tp : a) {
    TturbineData& t = *tp;
    switch (pass) {
      case passTower: {
        pendingX = t.x, pendingY = t.y, pendingZ = t.z, pendingOK = false;
        if (onNeedZ) onNeedZ(this);
        if (!pendingOK || pendingDistance <= 0 || degreesperPixel <= 0) {
          t.pixelHt = 0;
          continue;
        }
        t.z = pendingZ;
        t.distance = pendingDistance;
        t.basex = pendingXi, t.basey = pendingYi;
        t.pixelHt = pixelOf(t.height() / t.distance * degPerRad / degreesperPixel);
        // a sprite of no pixel has nothing to paint; one taller than 4000 pixels (a turbine
        // at the eye) would ask for a bitmap of hundreds of megabytes
        if (t.pixelHt < 1 || t.pixelHt > 4000) {
          t.pixelHt = 0;
          continue;
        }
        int32_t r = std::max<int32_t>(1, pixelOf(t.pixelHt * (1 - f)));
        t.huby = t.basey - (t.pixelHt - r);
        t.diskBox = TRect{t.basex - r - 1, t.huby - r - 1, t.basex + r + 2, t.huby + r + 2};
        bm->setsize(2 * r + 3, t.pixelHt + r + 1);
        paintSprite(t, true);
        place(t, TRect{0, 0, bm->width(), bm->height()}, t.basex - bm->width() / 2, t.huby - r);
        break;
      }
      case passKeepDisk: {
        if (!t.pixelHt || !depth || !bm24) continue;
        const TRect& b = t.diskBox;
        t.buf->setSize(b.right - b.left, b.bottom - b.top);
        t.buf->clear();
        t.savedBm->setsize(b.right - b.left, b.bottom - b.top);
        for (int32_t y = b.top; y < b.bottom; ++y)
          for (int32_t x = b.left; x < b.right; ++x) {
            if (!depth->inView(x, y) || x >= bm24->width() || y >= bm24->height()) continue;
            Tbgr p;
            bm24->getPixel(x, y, p);
            t.savedBm->setPixel(x - b.left, y - b.top, p);
            double d = depth->getitem(x, y);
            if (d != Tdepth8::unset) t.buf->setitem(x - b.left, y - b.top, d);
          }
        break;
      }
      case passPutBack:
        if (!t.pixelHt) continue;
        bm->setsize(t.diskBox.right - t.diskBox.left, t.diskBox.bottom - t.diskBox.top);
        replace(t);
        break;
      case passBlades:
        if (!t.pixelHt) continue;
        paintSprite(t, false);
        t.rotorAngle += 0.08377580409572781;
        place(t, TRect{0, 0, bm->width(), bm->height()}, t.diskBox.left, t.diskBox.top);
        break;
      default:
        break;
    }
  }
}

void Tturbine::draw(int32_t pixelHt, double rotation) {
  TturbineData t;
  // a height of no pixel or less is drawn one pixel high: below that the sprite has no size
  t.pixelHt = std::max(1, pixelHt);
  int32_t r = std::max<int32_t>(1, pixelOf(t.pixelHt * (1 - f)));
  bm->setsize(2 * r + 3, t.pixelHt + r + 1);
  paintSprite(t, true);
  // the rotor about the hub, which stands r rows below the sprite's top
  TCanvas& cv = bm->cv();
  cv.pen.color = 0xFFFFFF;
  for (int k = 0; k < 3; ++k) {
    double a = rotation + k * 2 * M_PI / 3;
    cv.moveTo(bm->width() / 2, r);
    cv.lineTo(bm->width() / 2 + pixelOf(std::sin(a) * r), r - pixelOf(std::cos(a) * r));
  }
}

// ---------------------------------------------------------------- renderer

TwindRender::TwindRender()
    : g(std::make_unique<TgobArray>()), topbm(std::make_unique<Tbm24>()), rgn(std::make_unique<Trgn>()),
      lineRgn(std::make_unique<TlineRgn>()) {
  g->addColumn("height", "", ftFloat);
  g->addColumn("apron", "", ftFloat);
  setWindDirection(45);
}
TwindRender::~TwindRender() { rotor.clear(); }

void TwindRender::setWindDirection(double degrees) {
  cosb = std::cos(degrees * radPerDeg);
  sinb = std::sin(degrees * radPerDeg);
}

void TwindRender::getRotors() {
  rotor.clear();
  std::uniform_int_distribution<int32_t> angles(0, 119);
  for (int i = 0; i < g->count(); ++i) {
    Tgob* ob = g->item(i);
    if (!ob || ob->obType() != obPoint || ob->xy.empty() || ob->xy[0].empty()) continue;
    double height = Tos::StrToDoubleUK(ob->getdata("height"));
    rotorRec r;
    r.x = ob->xy[0][0].x;
    r.y = ob->xy[0][0].y;
    r.z = ob->z;
    r.radius = height * 60 / 150;
    r.hub = height - r.radius;
    r.apron = Tos::StrToDoubleUK(ob->getdata("apron"));
    r.angle = angles(rng);
    rotor.push_back(r);
  }
}

void TwindRender::want(double x, double y, double z) {
  pendingx = x, pendingy = y, pendingz = z;
  onWantXY(this);
}

void TwindRender::DrawTowers(Tbm24& target, Tdepth8& targetDepth) {
  bm = &target;
  depth = &targetDepth;
  TRect box{0, 0, target.width(), target.height()};
  rgn->setClip(&box);
  topbm->setsize(target.width(), target.height());
  Tbgr c = bgr(colour);
  for (const rotorRec& r : rotor) {
    want(r.x, r.y, r.z);
    int32_t x0 = pendingxi, y0 = pendingyi;
    d1 = pendingD;
    want(r.x, r.y, r.z + r.hub);
    int32_t x1 = pendingxi, y1 = pendingyi;
    d2 = pendingD;
    // a turbine at the eye has no size to draw
    if (!(d1 > 0) || !(d2 > 0)) continue;
    int32_t wb = pixelOf(r.hub / 25 / d1 * pixelsPerRadian);
    int32_t wt = pixelOf(r.hub / 60 / d2 * pixelsPerRadian);
    Tpoints poly;
    if (wt < 3 || wb < 1)
      poly = {{x0 - 2, y0 - 1}, {x1, y1}, {x1 + wt, y1}, {x1 + 2 + wb, y0}, {x0 - 2, y0}};
    else
      poly = {{x0 - wb, y0}, {x1 - wt, y1}, {x1 + wt, y1}, {x0 + wb, y0}, {x0 - wb, y0}};
    rgn->polygonRgn(poly);
    double foot = d1;
    rgn->execute([&](Trgn* s) {
      int32_t x = s->pendingx, y = s->pendingy;
      if (!depth->inView(x, y) || x >= bm->width() || y >= bm->height()) return;
      if (depth->getitem(x, y) <= foot) return;
      depth->setitem(x, y, foot);
      bm->setPixel(x, y, c);
      if (usedBuf && usedBuf->inView(x, y)) usedBuf->setitem(x, y, 2);
    });
  }
  copyPixels(target, *topbm);
}

void TwindRender::rotorPixel(int32_t x, int32_t y, double u) {
  Tbm24* target = directDraw ? bm : topbm.get();
  if (!target || !depth) return;
  if (x < 0 || y < 0 || x >= target->width() || y >= target->height()) return;
  const bool scaled = depthScaleX != 1 || depthScaleY != 1;
  const int32_t dx = scaled ? static_cast<int32_t>(std::floor((x + 0.5) * depthScaleX)) : x;
  const int32_t dy = scaled ? static_cast<int32_t>(std::floor((y + 0.5) * depthScaleY)) : y;
  // the frame may be larger than the depth buffer it is tested against: such pixels are
  // not drawn
  if (!depth->inView(dx, dy)) return;
  if (depth->getitem(dx, dy) <= u) return;
  target->setPixel(x, y, bgr(colour));
  if (scaled) return;
  // only a renderer that marks what it draws keeps the rotors' depth
  if (!usedBuf) return;
  if (usedBuf->inView(x, y)) usedBuf->setitem(x, y, 2);
  depth->setitem(x, y, u);
}

void TwindRender::DrawRotors() { DrawRotors(*bm); }

void TwindRender::DrawRotors(Tbm24& sourceBm) {
  if (supressRotors) return;
  setproc("drawRotors");
  if (&sourceBm != topbm.get()) copyPixels(sourceBm, *topbm);
  // without a depth buffer to test against (no DrawTowers yet) the frame is the source alone
  // and the rotors stand still
  if (!depth) {
    setproc("");
    return;
  }
  TRect box{0, 0, topbm->width(), topbm->height()};
  rgn->setClip(&box);
  for (size_t k = 0; k < rotor.size(); ++k) {
    rotorRec& r = rotor[k];
    seterr("rotor " + std::to_string(k));
    r.angle += 3;
    if (r.angle >= 120) r.angle -= 120;
    double hz = r.z + r.hub;
    want(r.x, r.y, hz);
    int32_t hx = pendingxi, hy = pendingyi;
    double hxd = pendingXd, hyd = pendingYd, hd = pendingD;
    // a hub at or behind the eye would come mirrored, in front of everything: the rotor only turns
    if (!(hd > 0)) continue;

    // The nacelle takes the hub's distance: it stands at the hub and is a few metres long.
    double gl = r.hub / 12;
    want(r.x - sinb * gl, r.y - cosb * gl, hz);
    Tpoints nac = withoutRepeats({{hx, hy + 1}, {hx, hy - 1}, {pendingxi, pendingyi - 1}, {pendingxi, pendingyi + 1},
                                  {hx, hy + 1}});
    if (nac.size() > 3) {
      rgn->polygonRgn(nac);
      rgn->execute([&](Trgn* s) { rotorPixel(s->pendingx, s->pendingy, hd); });
    }

    for (int i = 0; i < 3; ++i) {
      double a = (r.angle + 120 * i) * radPerDeg;
      auto bladePoint = [&](double ang, double len) {
        want(r.x - cosb * std::sin(ang) * len, r.y + sinb * std::sin(ang) * len, hz + std::cos(ang) * len);
      };
      bladePoint(a, r.radius);
      TPoint tip{pendingxi, pendingyi};
      double tipXd = pendingXd, tipYd = pendingYd, tipD = pendingD;
      bladePoint(a - 10 * radPerDeg, 0.1 * r.radius);
      TPoint rootA{pendingxi, pendingyi};
      double aXd = pendingXd, aYd = pendingYd, aD = pendingD;
      bladePoint(a + 10 * radPerDeg, 0.1 * r.radius);
      TPoint rootB{pendingxi, pendingyi};
      Tpoints blade = withoutRepeats({{hx, hy}, rootA, tip, rootB, {hx, hy}});
      // A blade seen edge-on has no plane on the screen: it then takes the hub's distance.
      // Elsewhere the plane's value is held to the blade's own range of distances, so that
      // a nearly edge-on plane cannot throw a pixel in front of everything.
      double area = hxd * (aYd - tipYd) + aXd * (tipYd - hyd) + tipXd * (hyd - aYd);
      bool flat = std::fabs(area) < 1e-6;
      double lo = std::min({hd, aD, tipD}), hi = std::max({hd, aD, tipD});
      auto plane = [&] {
        if (!flat) rgn->usePlane(hxd, hyd, hd, aXd, aYd, aD, tipXd, tipYd, tipD);
      };
      auto paint = [&](Trgn* s) {
        double u = flat ? hd : std::clamp(std::fabs(s->pendingU), lo, hi);
        rotorPixel(s->pendingx, s->pendingy, u);
      };
      if (blade.size() > 1) {
        rgn->polyLine(blade);
        plane();
        rgn->execute(paint);
      }
      if (blade.size() > 3) {
        rgn->polygonRgn(blade);
        plane();
        rgn->execute(paint);
      }
    }
  }
  setproc("");
}

void TwindRender::simpleDraw(Tbm24& target, Tdepth8& targetDepth, double d, int32_t xi, int32_t yi, int32_t hi,
                             double, double) {
  setproc("SimpleDraw");
  for (int32_t k = 0; k <= hi; ++k) {
    int32_t y = yi - k;
    if (!targetDepth.inView(xi, y) || xi >= target.width() || y >= target.height()) continue;
    if (targetDepth.getitem(xi, y) > d) {
      targetDepth.setitem(xi, y, d);
      target.setPixel(xi, y, Tbgr{255, 255, 255});
    }
  }
  setproc("");
}
