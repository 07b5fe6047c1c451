/*
 * Fills field polygons with rows of inclined solar panels and draws them into a bitmap with a
 * depth buffer. generatePanels settles a field's bearing; setpoly turns the field so that this
 * bearing points north, cuts level strips, has layStrip divide them into rectangles and turns
 * everything back. getPanel lifts a rectangle to four corners in space using the height setpoly
 * worked out, so setpoly must run first, and DrawSolarPanel projects and fills them through
 * doPixel and setPixel. Ground level, bearing and screen position come from the layer's callbacks
 * through its pending fields.
 */
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_options.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double radiansPerDegree = std::numbers::pi / 180;
constexpr Tbgr panelColour{60, 60, 60}, postColour{0, 0, 0};

// the point turned about the centre so that its bearing from the centre grows by the angle of
// sine s and cosine c
xyrec turned(const xyrec& p, double xc, double yc, double s, double c) {
  const double dx = p.x - xc, dy = p.y - yc;
  return xyrec{xc + dx * c + dy * s, yc - dx * s + dy * c};
}
}  // namespace

TsolarFarm::TsolarFarm() : rgn(std::make_unique<Trgn>()), pm(std::make_unique<TplaneBasic>()) { colour = Tbgr{90, 90, 90}; }

TsolarFarm::~TsolarFarm() = default;

std::string TsolarFarm::getOption(const std::string& key) const {
  if (key == "all")
    return s3options::pairs("spacing,panel width,panel length,min height,incline,bearing field", "",
                            [this](const std::string& k) { return getOption(k); });
  if (key == "spacing") return Tos::DoubleToStrUK(1, spacing);
  if (key == "panel width") return Tos::DoubleToStrUK(1, width);
  if (key == "panel length") return Tos::DoubleToStrUK(1, panelLength);
  if (key == "min height") return Tos::DoubleToStrUK(1, minHeight);
  if (key == "incline") return Tos::DoubleToStrUK(1, incline);
  if (key == "bearing field") return bearingCol;
  return "";
}

// Only stores the value: panels already laid out keep their shape until refreshPanels or
// generatePanels runs again. An unknown key is ignored.
void TsolarFarm::setOption(const std::string& key, const std::string& value) {
  using s3options::number;
  if (key == "spacing") spacing = number(value);
  else if (key == "panel width") width = number(value);
  else if (key == "panel length") panelLength = number(value);
  else if (key == "min height") minHeight = number(value);
  else if (key == "incline") incline = number(value);
  else if (key == "bearing field") bearingCol = value;
}

// Asks at one point, the middle of the polygon's bounds. The answer comes in radians and is turned
// by half a circle, so a pendingBearing of 0 gives 180.
double TsolarFarm::meanBearing(Tgob& polygon) {
  if (!onNeedBearing || !layer) return 180;
  layer->pendingX = (polygon.x1 + polygon.x2) / 2;
  layer->pendingY = (polygon.y1 + polygon.y2) / 2;
  onNeedBearing(layer);
  return layer->pendingBearing / radiansPerDegree + 180;
}

// Both lists are remembered by address for refreshPanels, so they must still exist when it runs.
// panels gathers the fields' rectangles, while results ends up with the last field's alone.
void TsolarFarm::generatePanels(TgobArray& polys, TgobArray& panels) {
  fpolys = &polys;
  fpanels = &panels;
  panels.clear();
  // where each field's bearing comes from: a data column, a pseudo-column, or the terrain
  int32_t source = -99;
  if (!bearingCol.empty()) {
    // only the data columns: a data column named like a built-in value ("id", "caption")
    // is still that column
    const int32_t k = polys.hasColumns() ? polys.fcolumns->indexOf(bearingCol) : -1;
    if (k >= 0) source = k;
    else if (bearingCol == "qv_caption") source = -10;
    else if (bearingCol == "qv_id") source = -4;
    else if (bearingCol == "qv_style") source = -2;
  }
  for (int i = 0; i < polys.getcount(); ++i) {
    Tgob* field = polys.getItem(i);
    if (!field || field->fobtype != obPolygon || field->xy.empty()) continue;
    // A bearing read as 0 does not mean north: setpoly takes it as not given and asks meanBearing.
    bearing = source == -99 ? meanBearing(*field) : s3options::number(field->getcol(source));
    setpoly(*field);
    for (const Txyvalues& r : results) panels.add(obPolygon, r);
  }
}

void TsolarFarm::generatePanels(TgobArray& polys) {
  if (!fpanels2) fpanels2 = std::make_unique<TgobArray>();
  generatePanels(polys, *fpanels2);
}

void TsolarFarm::refreshPanels() {
  if (fpolys && fpanels) generatePanels(*fpolys, *fpanels);
}

// Expects bearing in degrees. The polygon's own points are turned in place and turned back about
// the same centre at the end, so the code between must not return early.
void TsolarFarm::setpoly(Tgob& polygon) {
  fgob = &polygon;
  if (bearing == 0) bearing = meanBearing(polygon);
  // Panels face between east and west by way of south: a bearing of 30 becomes 90, one of 300
  // becomes 270.
  bearing = std::clamp(bearing, 90.0, 270.0);
  results.clear();
  const double xc = (polygon.x1 + polygon.x2) / 2, yc = (polygon.y1 + polygon.y2) / 2;
  sing = std::sin(bearing * radiansPerDegree);
  cosg = std::cos(bearing * radiansPerDegree);
  // the field turned so that its facing bearing points to grid north; it is turned back below
  TpolyXyValues& rings = polygon.xy;
  for (Txyvalues& ring : rings)
    for (xyrec& p : ring) p = turned(p, xc, yc, -sing, cosg);
  polygon.updateBounds(false);
  TlineMan& lm = theLineMan();
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  lm.bounds(bx1, by1, bx2, by2, rings);
  const double w = (by2 - by1) / 2;
  // a spacing or width that is not positive lays out no rows
  if (spacing > 0 && width > 0) {
    // Rows are counted from yc to both sides: a turned field 100 high with spacing 6 gives w 50,
    // trunc(50 / 6) = 8 steps and so 17 rows. The cap comes before the cast, which a huge count
    // would overflow.
    const int steps = static_cast<int>(std::min<double>(std::trunc(w / spacing), maxRowSteps));
    Tdlist u, v;
    // One unit beyond the bounds, so both ends of a row's line lie outside the field and a line
    // without crossings can be skipped.
    const double left = bx1 - 1, right = bx2 + 1;
    auto inside = [&](double x, double y) { return lm.inPolygon(x, y, rings); };
    for (int s = -steps; s <= steps; ++s) {
      const double t = yc + s * spacing + width / 2, bottom = t - width;
      if (!lm.linesCross(left, t, right, t, rings, u)) continue;
      std::vector<double> cuts{left};
      // The crossings are fractions along the line: from left 0 to right 50, 0.2 is a cut at 10.
      // Between neighbouring cuts the outline is not crossed, so the midpoint settles the whole
      // piece.
      for (double f : u) cuts.push_back(left + f * (right - left));
      cuts.push_back(right);
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double o = cuts[k], e = cuts[k + 1];
        if (!inside((o + e) / 2, t)) continue;
        if (!lm.linesCross(o, bottom, e, bottom, rings, v)) {
          // an uncrossed lower edge lies wholly inside or wholly outside: its lower-left
          // corner says which
          if (inside(o, bottom)) layStrip(o, e, t);
          continue;
        }
        // The lower edge is cut the same way within the piece of the upper edge found inside, so a
        // strip is laid only where both long edges are in the field.
        std::vector<double> low{o};
        for (double f : v) low.push_back(o + f * (e - o));
        low.push_back(e);
        for (size_t j = 0; j + 1 < low.size(); ++j) {
          const double a = std::max(low[j], o), b = std::min(low[j + 1], e);
          if (inside((low[j] + low[j + 1]) / 2, bottom)) layStrip(a, b, t);
        }
      }
    }
  }
  // the field and the rectangles back into the map grid
  for (Txyvalues& ring : rings)
    for (xyrec& p : ring) p = turned(p, xc, yc, sing, cosg);
  polygon.updateBounds(false);
  for (Txyvalues& r : results)
    for (xyrec& p : r) p = turned(p, xc, yc, sing, cosg);
  // The rise from the low edge to the high one. width is measured on the plan, not along the
  // slope, hence the tangent: width 4 at 45 degrees rises 4, if maxIncline allows that angle.
  height = std::tan(std::min(incline, maxIncline) * radiansPerDegree) * width;
}

// Works in the turned field, where the top is the facing side. getPanel relies on the corner
// order, which starts with the two lower corners.
void TsolarFarm::layStrip(double left, double right, double top) {
  const double bottom = top - width, length = right - left;
  auto add = [&](double x1, double x2) {
    results.push_back(Txyvalues{{x1, bottom}, {x2, bottom}, {x2, top}, {x1, top}, {x1, bottom}});
  };
  if (panelLength == 0) {
    add(left, right);
    return;
  }
  // a negative panel length fits no panel
  if (length < panelLength || panelLength < 0) return;
  const double n = std::trunc(length / panelLength);
  if (n > maxPanelsInStrip) {
    // panels too short to count: the strip is cut into the most panels it may hold
    const double each = length / maxPanelsInStrip;
    for (int k = 0; k < maxPanelsInStrip; ++k) add(left + k * each, left + (k + 1) * each);
    return;
  }
  // The length left over is split between the two ends: a strip of 25 with panels of 10 holds 2,
  // and the first starts 2.5 in from the left.
  const double first = left + (length - n * panelLength) / 2;
  for (int k = 0; k < static_cast<int>(n); ++k) add(first + k * panelLength, first + (k + 1) * panelLength);
}

// Takes a tenth off both ends of the long edges: 0 to 10 becomes 1 to 9. target is overwritten
// before s is read, so they must be different objects.
void TsolarFarm::shorten(Txyvalues& target, const Txyvalues& s) {
  target.assign(5, xyrec{});
  if (s.size() < 4) return;
  auto along = [](const xyrec& a, const xyrec& b, double f) { return xyrec{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; };
  target[0] = along(s[0], s[1], 0.1);
  target[1] = along(s[0], s[1], 0.9);
  target[2] = along(s[3], s[2], 0.9);
  target[3] = along(s[3], s[2], 0.1);
  target[4] = target[0];
}

bool TsolarFarm::getPanel(const Txyvalues& rect, xyzrec& a, xyzrec& b, xyzrec& c, xyzrec& d) {
  if (rect.size() < 4 || !layer || !layer->onNeedZ) return false;
  const double len = Ttrig::getdistance(rect[0].x, rect[0].y, rect[1].x, rect[1].y);
  if (!(len > 0)) return false;
  sing = (rect[1].x - rect[0].x) / len;
  cosg = (rect[1].y - rect[0].y) / len;
  double x1 = rect[0].x, x2 = rect[0].x, y1 = rect[0].y, y2 = rect[0].y;
  for (const xyrec& p : rect) {
    x1 = std::min(x1, p.x), x2 = std::max(x2, p.x);
    y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
  }
  layer->pendingX = (x1 + x2) / 2;
  layer->pendingY = (y1 + y2) / 2;
  layer->onNeedZ(layer);
  // One ground level, taken at the middle of the rectangle's bounds, serves all four corners, so
  // the panel stays level along its length on sloping ground.
  const double g = layer->pendingZ;
  if (!std::isfinite(g)) return false;
  // Corners 0 and 1 are the back edge, 2 and 3 the facing one: ground 50, minHeight 1 and height 2
  // put a and b at 53, c and d at 51.
  a = xyzrec{rect[0].x, rect[0].y, g + minHeight + height};
  b = xyzrec{rect[1].x, rect[1].y, g + minHeight + height};
  c = xyzrec{rect[2].x, rect[2].y, g + minHeight};
  d = xyzrec{rect[3].x, rect[3].y, g + minHeight};
  return true;
}

bool TsolarFarm::getPanel(int index, xyzrec& a, xyzrec& b, xyzrec& c, xyzrec& d) {
  if (index < 0 || index >= static_cast<int>(results.size())) return false;
  return getPanel(results[static_cast<size_t>(index)], a, b, c, d);
}

void TsolarFarm::save(TgobArray& list) {
  list.clear();
  for (const Txyvalues& r : results) list.add(obPolygon, r);
}

// Callers must have checked bm and depth. At equal distance the pixel drawn first stays, and the
// negated test also turns away a NaN distance.
void TsolarFarm::setPixel(int32_t x, int32_t y, const Tbgr& c, double distance) {
  if (x < 0 || y < 0 || x >= depth->cols() || y >= depth->rows() || x >= bm->width() || y >= bm->height()) return;
  if (!(distance < depth->getitem(x, y))) return;
  depth->setitem(x, y, distance);
  bm->setPixel(x, y, c);
}

void TsolarFarm::doPixel(Trgn* sender) {
  setPixel(sender->pendingx, sender->pendingy, panelColour, planar ? pm->z(sender->pendingx, sender->pendingy) : nearest);
}

void TsolarFarm::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance) {
  if (!bm || !depth) return;
  TpixelChain line;
  line.setLine(x1, y1, x2, y2);
  if (line.empty()) {
    setPixel(x1, y1, colour, distance);
    return;
  }
  const TRect buffer{0, 0, std::min(depth->cols(), bm->width()), std::min(depth->rows(), bm->height())};
  line.walk(&buffer, [&](int32_t x, int32_t y, int64_t) { setPixel(x, y, colour, distance); });
}

bool TsolarFarm::DrawSolarPanel(const xyzrec& a, const xyzrec& b, const xyzrec& c, const xyzrec& d, double ox,
                                double oy) {
  if (!layer || !bm || !depth || !layer->onNeedScreenXY) return false;
  colour = Tbgr{90, 90, 90};
  TRect screen = screenBox;
  screen.right = std::min({screen.right, depth->cols(), bm->width()});
  screen.bottom = std::min({screen.bottom, depth->rows(), bm->height()});
  auto project = [&](double x, double y, double z, TPoint& s) {
    layer->pendingX = x;
    layer->pendingY = y;
    layer->pendingZ = z;
    layer->pendingInView = true;
    layer->onNeedScreenXY(layer);
    s = TPoint{layer->pendingXi, layer->pendingYi};
    return layer->pendingInView;
  };
  // the post under the middle of the panel
  {
    const double px = (a.x + c.x) / 2, py = (a.y + c.y) / 2;
    layer->pendingX = px;
    layer->pendingY = py;
    if (layer->onNeedZ) layer->onNeedZ(layer);
    TPoint foot, top;
    project(px, py, layer->pendingZ, foot);
    // The post ends a little under the panel's middle: with c.z 51 and height 2 the middle is at
    // 52, the post's top at 51.82.
    project(px, py, c.z + 0.41 * height, top);
    const double dist = Ttrig::getdistance(ox, oy, px, py);
    // Half the post's width, from its height on screen: 40 rows give 40 / 6 = 6, then 3, so 7
    // columns.
    int32_t w = roundEven(((foot.y - top.y) / 6) / 2.0);
    if (w == 0) w = 1;
    // the post, from its top's row down to its foot's (none when the top projects below the
    // foot), goes to the bitmap's edges; the panel is clipped to the screen box
    const int32_t rows = std::min(depth->rows(), bm->height()), cols = std::min(depth->cols(), bm->width());
    const int32_t r1 = std::max(top.y, 0), r2 = std::min(foot.y, rows - 1);
    const int32_t c1 = std::max(top.x - w, 0), c2 = std::min(top.x + w, cols - 1);
    for (int32_t row = r1; row <= r2; ++row)
      for (int32_t col = c1; col <= c2; ++col) setPixel(col, row, postColour, dist);
  }
  TPoint sa, sb, sc, sd;
  bool seen = project(a.x, a.y, a.z, sa);
  // project stands before || so that it runs for the later corners too; the other way round, a
  // first corner in view would leave the rest unset.
  seen = project(b.x, b.y, b.z, sb) || seen;
  seen = project(c.x, c.y, c.z, sc) || seen;
  seen = project(d.x, d.y, d.z, sd) || seen;
  if (!seen) return false;
  const double da = Ttrig::getdistance(ox, oy, a.x, a.y), db = Ttrig::getdistance(ox, oy, b.x, b.y),
               dc = Ttrig::getdistance(ox, oy, c.x, c.y), dd = Ttrig::getdistance(ox, oy, d.x, d.y);
  // The depth plane through three corners; a panel seen edge on has three corners in one
  // screen line, and then another three are taken, or at last the nearest corner's depth.
  auto planeThrough = [&](const TPoint& p, double u, const TPoint& q, double v, const TPoint& s, double w) {
    pm->init(p.x, p.y, u, q.x, q.y, v, s.x, s.y, w);
    return pm->C != 0 || pm->isFlat;
  };
  nearest = std::min({da, db, dc, dd});
  // The chain stops at the first three corners that give a plane and leaves pm set to it for
  // doPixel, so this has to come before execute.
  planar = planeThrough(sa, da, sb, db, sc, dc) || planeThrough(sa, da, sc, dc, sd, dd) ||
           planeThrough(sb, db, sc, dc, sd, dd) || planeThrough(sa, da, sb, db, sd, dd);
  rgn->setClip(&screen);
  rgn->polygonRgn(Tpoints{sa, sb, sc, sd, sa});
  rgn->execute([this](Trgn* sender) { doPixel(sender); });
  return true;
}
