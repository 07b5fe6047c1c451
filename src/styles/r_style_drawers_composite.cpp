// Line ends, call-out arrows, the composite line with its side strands, symbols and effects,
// and lines by hierarchy level.
#include "styles/r_style_drawers.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_strings.h"
#include "platform/p_thinline.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_thickline.h"
#include "services/r_base_yo.h"
#include "styles/r_style.h"
#include "topology/r_Geom_buffer.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr double pi = 3.14159265358979323846;

inline int rnd(double v) { return static_cast<int>(std::lrint(v)); }

// a frame on the canvas: local x along (cx, sx), local y along (-sx, cx), both scaled by k
struct Frame {
  double ox = 0, oy = 0, c = 1, s = 0, k = 1;
  TPoint at(double lx, double ly) const {
    return TPoint{rnd(ox + (lx * c - ly * s) * k), rnd(oy + (lx * s + ly * c) * k)};
  }
  Tpoints of(std::initializer_list<std::pair<double, double>> pts) const {
    Tpoints out;
    for (auto [x, y] : pts) out.push_back(at(x, y));
    return out;
  }
};

// the frame of a line end: origin at the end point, local +y into the line
Frame endFrame(int x1, int y1, int x2, int y2) {
  const double dx = x2 - x1, dy = y2 - y1, d = std::hypot(dx, dy);
  const double ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 1;
  // local (0, 1) -> (ux, uy), local (1, 0) -> (uy, -ux)
  return Frame{static_cast<double>(x1), static_cast<double>(y1), uy, -ux, 1};
}

// an arc of radius r about (cx, cy) in local units, from angle a0 turning by sweep (radians,
// positive counter-clockwise on the screen, that is toward local -y from +x)
void arcPoints(const Frame& f, double cx, double cy, double r, double a0, double sweep, Tpoints& out) {
  const int n = std::max(4, static_cast<int>(std::ceil(std::fabs(sweep) * r / 2)));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    out.push_back(f.at(cx + r * std::cos(a), cy - r * std::sin(a)));
  }
}

void fillPolygon(TCanvas& cv, const Tpoints& pts, TColor colour) {
  if (pts.size() < 3) return;
  cv.pen = TPen{};
  cv.pen.style = TPenStyle::psClear;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = colour;
  if (!fillOnCanvasHere(cv, pts.data(), static_cast<int>(pts.size()))) cv.polygon(pts.data(), static_cast<int>(pts.size()));
}

void strokeLine(TCanvas& cv, const Tpoints& pts, TColor colour, int width) {
  if (pts.size() < 2) return;
  cv.pen = TPen{};
  cv.pen.color = colour;
  cv.pen.width = std::max(1, width);
  if (!strokeOnCanvasHere(cv, pts.data(), static_cast<int>(pts.size()), false))
    cv.polyline(pts.data(), static_cast<int>(pts.size()));
}

// the hammerhead outline of width w, and the two stretches its edge strands follow
void hammerhead(const Frame& f, int w, int p, Tpoints& outline, Tpoints& rightEdge, Tpoints& leftEdge) {
  const int sr = (w - 3 < 3 * p) ? w - p - 3 : 2 * p;
  leftEdge = f.of({{0, -p}, {w, -p}, {w, p}, {p + sr, p}});
  arcPoints(f, p + sr, p + sr, sr, pi / 2, pi / 2, leftEdge);   // top point round to the left point
  rightEdge.clear();
  rightEdge.push_back(f.at(-p, p + sr));
  arcPoints(f, -p - sr, p + sr, sr, 0, pi / 2, rightEdge);      // right point round to the top point
  for (const TPoint& q : f.of({{-w, p}, {-w, -p}, {0, -p}})) rightEdge.push_back(q);
  outline = leftEdge;
  outline.insert(outline.end(), rightEdge.begin(), rightEdge.end());
}

// whether an effect's one-pixel marks are written into the raster here (on) or each handed to
// the painter as a line of its own (off)
std::atomic<bool> effectMarksHere{true};

// A one-pixel mark of a line effect, from a to b.
struct EffectMark {
  TPoint a, b;
};

// Solid one-pixel marks in one opaque colour, each stepped as the painter steps a line of a
// cosmetic one-pixel pen with capped ends (thinLinePixels) and written into the canvas's
// raster: the pixels the painter lights drawing each mark, without a call of the painter a
// mark. false (nothing drawn) when the canvas is not one whose pixels are followed here: an
// open path, a transform, a blend other than plain painting over, or a clip.
bool layEffectMarks(TCanvas& cv, const std::vector<EffectMark>& marks, TColor colour) {
  if (marks.empty()) return true;
  if (colour < 0 || colour > 0xFFFFFF) return false;
  if (cv.pathOpen() || (cv.graphicsMode() == GM_ADVANCED && !(cv.worldTransform() == XFORM{})) ||
      !drawsPlainDevicePixels(cv))
    return false;
  TDIBSection& tg = cv.target();
  const TRect raster{0, 0, tg.width(), tg.height()};
  const TRect area = cappedLinesArea(marks, raster);
  if (area.isEmpty()) return true;
  // under a clip the painter cuts a line to it before stepping along it, which moves the
  // pixels of a slanted line: clipped marks stay with it
  if (cv.hasClip()) return false;
  // each mark's pixels laid in the colour as they are stepped: the marks are of one colour,
  // so a pixel two of them share takes the same value whichever comes first
  const uint8_t bgr[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                          static_cast<uint8_t>(GetRValue(colour))};
  for (const EffectMark& m : marks)
    thinLinePixels(m.a.x, m.a.y, m.b.x, m.b.y, true, raster, area,
                   [&](int x, int y) { std::memcpy(tg.scanLine(y) + 3 * x, bgr, 3); });
  return true;
}

}  // namespace

void setEffectMarksHere(bool here) { effectMarksHere.store(here, std::memory_order_relaxed); }
bool effectMarksHereOn() { return effectMarksHere.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- line ends

void TlineEnd::load(r_style::TlineEndData* ed) {
  if (!ed) {
    endType = endNone;
    return;
  }
  endType = ed->endType;
  size = theStyleMan().PixelWidthD(ed->size, 1);
}

void TlineEnd::PreDraw(TCanvas& cv, int x1, int y1, int x2, int y2) {
  // a road junction takes its box like a decorated end, but has nothing to draw in it
  if (endType == endNone || endType == endJunction || endType == endRoundabout) return;
  TstyleMan& sm = theStyleMan();
  const int h = rnd(size * 1.5 / 2);
  box = TRect{x1 - h, y1 - h, x1 + h + 1, y1 + h + 1};
  bmbox = TRect{0, 0, 2 * h + 1, 2 * h + 1};
  TSimplelineDraw* b = line ? line->base.get() : nullptr;
  if ((b && b->backwidth < 1) || sm.roadstatus > 1) return;
  // without a composite line the casing takes the canvas's pen colour, one pixel wide, and the
  // arrows' casing is filled with its brush colour
  const TColor casing = b ? b->backcolour : cv.pen.color;
  const TColor casingFill = b ? b->backcolour : cv.brush.color;
  const int penWidth = b ? b->backwidth - b->width : 1;
  const Frame f = endFrame(x1, y1, x2, y2);
  const int fr = rnd(size / 2);
  const int baseHalf = b ? rnd(b->width / 2.0) : 0;
  auto arrow = [&](int half, int depth) {
    half = std::max(half, baseHalf);
    const Tpoints tri = f.of({{0, 0}, {-half, depth}, {half, depth}, {0, 0}});
    fillPolygon(cv, tri, casingFill);
    strokeLine(cv, tri, casing, penWidth);
  };
  switch (endType) {
    case endBlob:
    case endRing: {
      Tpoints ring;
      arcPoints(f, 0, 0, fr, 0, 2 * pi, ring);
      strokeLine(cv, ring, casing, penWidth);
      break;
    }
    case endArrow: arrow(fr, fr); break;
    case endSquatArrow: arrow(fr, fr / 2); break;
    case endMediumArrow: arrow(fr / 2, fr); break;
    case endFineArrow: arrow(fr / 4, fr); break;
    case endHammerhead: {
      Tpoints outline, r, l;
      const int w = std::max(1, rnd(size / 2));
      hammerhead(f, w, b ? baseHalf : w / 3, outline, r, l);
      outline.push_back(outline.front());
      strokeLine(cv, outline, casing, penWidth);
      break;
    }
    case endTail: {
      const int x = std::max(fr, baseHalf);
      strokeLine(cv, f.of({{0, 0}, {-x, fr}, {x, fr}}), casing, penWidth);
      break;
    }
  }
}

void TlineEnd::Draw(TCanvas& cv, int x1, int y1, int x2, int y2) {
  if (endType == endNone || endType == endJunction || endType == endRoundabout) return;
  TstyleMan& sm = theStyleMan();
  if (sm.roadstatus == 1) return;
  TSimplelineDraw* b = line ? line->base.get() : nullptr;
  TSimplelineDraw* rightStrand = nullptr;
  TSimplelineDraw* leftStrand = nullptr;
  if (line) {
    rightStrand = isStart ? line->right.get() : line->left.get();
    leftStrand = isStart ? line->left.get() : line->right.get();
  }
  // the outline as a path on the canvas, which the strand follows with its own pattern
  auto edge = [&](TSimplelineDraw* strand, const Tpoints& pts) {
    if (!strand || strand->ftype == lineNone || pts.size() < 2) return;
    cv.beginPath();
    cv.moveTo(pts[0].x, pts[0].y);
    for (size_t k = 1; k < pts.size(); ++k) cv.lineTo(pts[k].x, pts[k].y);
    cv.endPath();
    strand->DrawPath(cv);
  };
  const TColor fill = b ? b->colour : cv.brush.color;
  const Frame f = endFrame(x1, y1, x2, y2);
  const int w = std::max(1, rnd(size / 2));
  const double baseW = b ? b->width : 0;
  const int a = b ? rnd(baseW / 2) : 0;
  auto arrow = [&](int half, int depth) {
    half = std::max(half, a);
    fillPolygon(cv, f.of({{0, 0}, {-half, depth}, {half, depth}}), fill);
    edge(rightStrand, f.of({{0, 0}, {-half, depth}, {-a, depth}}));
    edge(leftStrand, f.of({{0, 0}, {half, depth}, {a, depth}}));
  };
  switch (endType) {
    case endBlob:
    case endRing: {
      Tpoints disc;
      arcPoints(f, 0, 0, w, 0, 2 * pi, disc);
      if (endType == endBlob) {
        fillPolygon(cv, disc, fill);
      } else {
        // the ring is the disc less its hole, filled as one path: the hole shows what lies under it
        Tpoints hole;
        arcPoints(f, 0, 0, w - std::max(1, rnd(size / 8)), 0, 2 * pi, hole);
        Tpoints both = disc;
        both.insert(both.end(), hole.begin(), hole.end());
        const int counts[2] = {static_cast<int>(disc.size()), static_cast<int>(hole.size())};
        const int saved = cv.polyFillMode();
        cv.setPolyFillMode(1);
        cv.pen = TPen{};
        cv.pen.style = TPenStyle::psClear;
        cv.brush.style = TBrushStyle::bsSolid;
        cv.brush.color = fill;
        cv.polyPolygon(both.data(), counts, 2);
        cv.setPolyFillMode(saved);
      }
      // the strands run round the far side of the disc, from and to where the line meets it;
      // angles turn counter-clockwise on the screen, (0, -w) being a quarter turn
      const double s = baseW / 2;
      Tpoints r, l;
      arcPoints(f, 0, 0, w, pi / 2, std::atan2(-w, -s) + 2 * pi - pi / 2, r);
      arcPoints(f, 0, 0, w, std::atan2(-w, s), pi / 2 - std::atan2(-w, s), l);
      edge(rightStrand, r);
      edge(leftStrand, l);
      break;
    }
    case endArrow: arrow(w, w); break;
    case endSquatArrow: arrow(w, w / 2); break;
    case endMediumArrow: arrow(w / 2, w); break;
    case endFineArrow: arrow(w / 4, w); break;
    case endHammerhead: {
      Tpoints outline, r, l;
      hammerhead(f, w, b ? a : w / 3, outline, r, l);
      fillPolygon(cv, outline, fill);
      edge(rightStrand, r);
      edge(leftStrand, l);
      break;
    }
    case endTail:
      if (b) {
        const int x = std::max(w / 2, a);
        b->Draw(cv, f.of({{-x, x}, {0, 2 * x}, {x, x}}));
        b->Draw(cv, f.of({{-x, 2 * x}, {0, 3 * x}, {x, 2 * x}}));
      }
      break;
  }
}

// ---------------------------------------------------------------- call-out arrows

void TarrowDraw::load(r_style::TarrowData* ad) {
  if (!ad) ad = theStyleMan().defArrow.get();
  curved = ad->curved;
  colour = ad->colour;
  linewidth = ad->linewidth;
  size = ad->size;
  tipType = ad->tipType;
}

void TarrowDraw::Draw(TCanvas& cv, int tipx, int tipy, int endx, int endy) {
  Draw(cv, std::vector<TPoint>{{tipx, tipy}, {endx, endy}});
}

void TarrowDraw::Draw(TCanvas& cv, const std::vector<TPoint>& points) {
  if (!trans) trans = std::make_unique<Ttrans>();
  TstyleMan& sm = theStyleMan();
  std::vector<TPoint> shaft = points;
  if (curved && points.size() > 2) {
    // the line toolkit's smooth curve through the points, sampled at 51 even parameters
    Tsinuous curve;
    curve.setXYi(points);
    shaft.clear();
    for (int k = 0; k <= 50; ++k) {
      double x = 0, y = 0;
      curve.getXY(x, y, k / 50.0);
      shaft.push_back(TPoint{rnd(x), rnd(y)});
    }
  }
  cv.pen = TPen{};
  cv.pen.color = colour;
  cv.pen.width = sm.PixelWidth(linewidth);
  if (tipType >= tipBubble) {
    // the shaft stops short of the head
    const int r = sm.PixelWidth(size * (tipType == tipSharpArrow ? 0.25 : 0.5));
    trans->saveclip(cv);
    Tpoints outside{{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
    Tpoints disc;
    for (int k = 0; k < 48; ++k)
      disc.push_back(TPoint{rnd(points[0].x + r * std::cos(k * pi / 24)), rnd(points[0].y + r * std::sin(k * pi / 24))});
    Tpoints both = outside;
    both.insert(both.end(), disc.begin(), disc.end());
    const int counts[2] = {4, 48};
    cv.selectClipPolygon(both.data(), counts, 2, 1);
  }
  cv.polyline(shaft.data(), static_cast<int>(shaft.size()));
  if (tipType >= tipBubble) trans->unclip();
  arrowHead(cv, points[0].x, points[0].y, shaft[1].x, shaft[1].y);
}

void TarrowDraw::arrowHead(TCanvas& cv, int x, int y, int x2, int y2) {
  if (tipType < tipBubble) return;
  const double dx = x2 - x, dy = y2 - y, d = std::hypot(dx, dy);
  TstyleMan& sm = theStyleMan();
  const int k = sm.PixelWidth(size);
  const Frame f{static_cast<double>(x), static_cast<double>(y), dx / d, dy / d, k / 200.0};
  cv.pen = TPen{};
  cv.pen.color = colour;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = colour;
  switch (tipType) {
    case tipArrow: {
      const Tpoints p = f.of({{0, 0}, {173, 100}, {173, -100}});
      cv.polygon(p.data(), 3);
      break;
    }
    case tipSharpArrow: {
      const Tpoints p = f.of({{0, 0}, {200, 100}, {100, 0}, {200, -100}});
      cv.polygon(p.data(), 4);
      break;
    }
    case tipBlob:
    case tipRing: {
      Tpoints outer, inner;
      const Frame g{static_cast<double>(x), static_cast<double>(y), 1, 0, k / 200.0};
      arcPoints(g, 0, 0, 100, 0, 2 * pi, outer);
      if (tipType == tipBlob) {
        cv.polygon(outer.data(), static_cast<int>(outer.size()));
        break;
      }
      const int t = rnd(size > 0 ? linewidth * 200 / size : 0);
      // the inner circle spans (t - 100) to (100 - t): a shaft wider than half the head
      // turns it inside out, a circle of radius t - 100
      arcPoints(g, 0, 0, std::abs(100 - t), 0, 2 * pi, inner);
      Tpoints both = outer;
      both.insert(both.end(), inner.begin(), inner.end());
      const int counts[2] = {static_cast<int>(outer.size()), static_cast<int>(inner.size())};
      const int saved = cv.polyFillMode();
      cv.setPolyFillMode(1);
      cv.pen.style = TPenStyle::psClear;
      cv.polyPolygon(both.data(), counts, 2);
      cv.setPolyFillMode(saved);
      break;
    }
  }
}

// ---------------------------------------------------------------- composite line

void TlineDraw::load(Tstyledef* sd) {
  if (!sd || !sd->Line) {
    clear();
    return;
  }
  r_style::TFancyLineData& ld = *sd->Line;
  if (ld.base) {
    base->load(ld.base.get());
  } else {
    base->clear();
    base->settype(lineSolid);
  }
  base->hasSecondSymbol = ld.hassecondsymbol;
  right->load(ld.right.get());
  centre->load(ld.centre.get());
  left->load(ld.left.get());
  if (ld.symbol) symbol1->load(ld.symbol.get());
  if (ld.symbol2) symbol2->load(ld.symbol2.get());
  symbolorientation = ld.symbolOrientation;
  righteffect->assign(ld.righteffect.get());
  lefteffect->assign(ld.lefteffect.get());
  centreeffect->assign(ld.centreeffect.get());
  start->load(ld.startEnd.get());
  finish->load(ld.finishEnd.get());
}

void TlineDraw::Draw(TCanvas& cv, const std::vector<TPoint>& points, bool closed) {
  if (points.size() < 2) return;
  canvas = &cv;
  TstyleMan& sm = theStyleMan();
  const size_t n = points.size();
  auto ends = [&](bool pre) {
    if (closed) return;
    if (pre) {
      start->PreDraw(cv, points[0].x, points[0].y, points[1].x, points[1].y);
      finish->PreDraw(cv, points[n - 1].x, points[n - 1].y, points[n - 2].x, points[n - 2].y);
    } else {
      start->Draw(cv, points[0].x, points[0].y, points[1].x, points[1].y);
      finish->Draw(cv, points[n - 1].x, points[n - 1].y, points[n - 2].x, points[n - 2].y);
    }
  };
  ends(true);
  if (base->ftype != lineNone) base->Draw(cv, points);
  if (sm.roadstatus == 1) {
    ends(false);
    return;
  }
  if (centre->ftype != lineNone) centre->Draw(cv, points);
  if (centreeffect->effectType != effectNone)
    Lineeffect(cv, points, *centreeffect, centre->width, sm.colourFromName(centreeffect->colourStr), false, true);
  const double d = (base->backcolour != -1 ? base->backwidth : base->width) / 2.0;
  auto side = [&](TSimplelineDraw& strand, r_style::TeffectData& effect, bool isLeft, char& stage) {
    if (strand.ftype == lineNone && effect.effectType == effectNone) return;
    stage = 'a';
    // the offset lines are built through these services
    if (!util) util = std::make_unique<Tutil>();
    if (!trig) trig = std::make_unique<Ttrig>();
    buffer->execute(Tpoints(points.begin(), points.end()), isLeft ? d : -d, closed);
    stage = 'b';
    const TpolyPoints offsets = buffer->resultsi;
    stage = 'c';
    stage = 'd';
    if (strand.ftype != lineNone)
      for (const Tpoints& line : offsets) strand.Draw(cv, line);
    stage = 'e';
    if (effect.effectType == effectNone) return;
    const TColor colour = sm.colourFromName(effect.colourStr);
    for (const Tpoints& line : offsets) {
      // resampled so that marks follow the offset line closely
      Tpoints dense;
      for (size_t k = 0; k < line.size(); ++k) {
        if (k > 0) {
          const double dx = line[k].x - line[k - 1].x, dy = line[k].y - line[k - 1].y;
          const int parts = static_cast<int>(std::ceil(std::hypot(dx, dy) / 6));
          for (int j = 1; j < parts; ++j)
            dense.push_back(TPoint{rnd(line[k - 1].x + dx * j / parts), rnd(line[k - 1].y + dy * j / parts)});
        }
        dense.push_back(line[k]);
      }
      Lineeffect(cv, dense, effect, strand.width, colour, isLeft, false);
    }
  };
  char stage = 'a';
  side(*right, *righteffect, false, stage);
  try {
    side(*left, *lefteffect, true, stage);
  } catch (const std::exception&) {
    yo(std::string("left line draw: ") + stage);
  }
  ends(false);
}

void TlineDraw::doLineSymbol(TObject* sender) {
  TSimplelineDraw* s = dynamic_cast<TSimplelineDraw*>(sender);
  if (!s || !s->fcanvas) return;
  TsymbolDraw& sd = s->isSecondSymbol ? *symbol2 : *symbol1;
  switch (symbolorientation) {
    case alignUpright: sd.Draw(*s->fcanvas, s->symbolx, s->symboly); break;
    case alignVerticalAxis: sd.Draw(*s->fcanvas, s->symbolx, s->symboly, s->symboldx, -s->symboldy); break;
    case alignHorizontalAxis: sd.Draw(*s->fcanvas, s->symbolx, s->symboly, s->symboldy, s->symboldx); break;
  }
}

void TlineDraw::Lineeffect(TCanvas& cv, const std::vector<TPoint>& pointsIn, const r_style::TeffectData& effect,
                           int penWidth, TColor colour, bool isLeft, bool isCentre) {
  if (pointsIn.size() < 2) return;
  TstyleMan& sm = theStyleMan();
  const double w0 = sm.PixelWidthD(effect.width, 3);
  double s = sm.PixelWidthD(effect.spacing, 4);
  // a spacing of nothing would never move on
  if (!(s > 0)) s = 4;
  if (!(w0 > 0)) return;
  std::vector<TPoint> points = pointsIn;
  if (isLeft) std::reverse(points.begin(), points.end());
  const int type = effect.effectType;
  std::vector<std::pair<double, double>> teeth;
  // the program's random sequence, seeded with 0 at the start of each walk: the same marks on
  // every draw, and in both passes of diamonds
  auto uniform = []() { return programRandom(); };
  auto markWidth = [&]() { return effect.randomwidth != 0 ? w0 * (1 + (uniform() - 0.5) * effect.randomwidth / 100) : w0; };
  auto setPen = [&]() {
    cv.pen = TPen{};
    cv.pen.color = colour;
    cv.pen.width = std::max(1, penWidth);
  };
  // Marks of straight strokes in a one-pixel pen are gathered and laid together once the walk
  // is done (they are all of one colour, so their order does not change a pixel); the painter
  // draws them one by one where they cannot be laid here.
  const bool gather = effectMarksHereOn() && std::max(1, penWidth) == 1 &&
                      (type == effectHedge || type == effectLines || type == effectSlopedLines);
  thread_local std::vector<EffectMark> gathered;
  gathered.clear();
  auto walk = [&](int pass) {
    setRandSeed(0);
    int count = 0;
    double remnant = 0;
    setPen();
    cv.moveTo(points[0].x, points[0].y);
    for (size_t k = 1; k < points.size(); ++k) {
      const TPoint A = points[k - 1], B = points[k];
      const double dx = B.x - A.x, dy = B.y - A.y, d = std::hypot(dx, dy);
      if (d <= 0) continue;
      const double ux = dx / d, uy = dy / d, nx = -uy, ny = ux;
      double v = remnant;
      while (v < d) {
        double px = A.x + dx * v / d, py = A.y + dy * v / d;
        if (type == effectEmbankment) {
          teeth.push_back({px, py});
        } else {
          px = std::nearbyint(px);
          py = std::nearbyint(py);
          // gathered marks are drawn once the walk is done, in the pen set at its start
          if (!gather) setPen();
          const double w = markWidth();
          if (isCentre && type != effectDiamonds && type != effectArrowHead && type != effectFootsteps) {
            px = std::nearbyint(px - nx * w / 2 - (type == effectSlopedLines ? ux * w / 2 : 0));
            py = std::nearbyint(py - ny * w / 2 - (type == effectSlopedLines ? uy * w / 2 : 0));
          }
          const Frame seg{px, py, ux, uy, 1};
          auto stroke = [&](double x1, double y1, double x2, double y2) {
            if (gather) {
              gathered.push_back({TPoint{rnd(x1), rnd(y1)}, TPoint{rnd(x2), rnd(y2)}});
              return;
            }
            cv.moveTo(rnd(x1), rnd(y1));
            cv.lineTo(rnd(x2), rnd(y2));
          };
          switch (type) {
            case effectZigzag:
            case effectDiamonds: {
              const double b = pass == 0 ? w : -w;
              if (count % 2 == 1) cv.lineTo(rnd(px + nx * b), rnd(py + ny * b));
              else cv.lineTo(rnd(px), rnd(py));
              break;
            }
            case effectBeads: {
              const int r = rnd(w / 2);
              const int cx = rnd(px + nx * w / 2), cy = rnd(py + ny * w / 2);
              cv.pen.style = TPenStyle::psClear;
              cv.brush.style = TBrushStyle::bsSolid;
              cv.brush.color = colour;
              cv.ellipse(cx - r, cy - r, cx + r, cy + r);
              setPen();
              break;
            }
            case effectCrosses: {
              const int L = rnd(w), H = rnd(w / 2);
              Tpoints a = seg.of({{0, 0}, {0, static_cast<double>(L)}});
              Tpoints b = seg.of({{static_cast<double>(-H), static_cast<double>(H)}, {static_cast<double>(H), static_cast<double>(H)}});
              cv.polyline(a.data(), 2);
              cv.polyline(b.data(), 2);
              break;
            }
            case effectDiagonalCrosses: {
              const double L = rnd(w), H = rnd(w / 2);
              Tpoints a = seg.of({{-H, 0}, {H, L}});
              Tpoints b = seg.of({{H, 0}, {-H, L}});
              cv.polyline(a.data(), 2);
              cv.polyline(b.data(), 2);
              break;
            }
            case effectHedge:
              stroke(px, py, px + nx * w + ux * 0.35 * w, py + ny * w + uy * 0.35 * w);
              stroke(px, py, px + nx * w, py + ny * w);
              stroke(px, py, px + nx * w - ux * 0.35 * w, py + ny * w - uy * 0.35 * w);
              break;
            case effectArrowHead: {
              const Frame g{px, py, ux, uy, rnd(w) / 200.0};
              fillPolygon(cv, g.of({{0, 0}, {-150, 100}, {-100, 0}, {-150, -100}, {0, 0}}), colour);
              setPen();
              break;
            }
            case effectLines: stroke(px, py, px + nx * w, py + ny * w); break;
            case effectSlopedLines: stroke(px, py, px + nx * w + ux * w, py + ny * w + uy * w); break;
            case effectFootsteps: {
              const double theta = Ttrig::arcTan(uy, ux) + (count % 2 == 1 ? 1 : -1) * 15 * pi / 180;
              const double sg = count % 2 == 1 ? -1 : 1;
              const Frame g{px, py, std::cos(theta), std::sin(theta), rnd(w) / 100.0};
              fillPolygon(cv,
                          g.of({{0, 30 * sg}, {5, 45 * sg}, {15, 48 * sg}, {30, 50 * sg}, {40, 46 * sg}, {55, 44 * sg},
                                {65, 42 * sg}, {65, 18 * sg}, {55, 16 * sg}, {40, 14 * sg}, {30, 10 * sg},
                                {15, 12 * sg}, {5, 15 * sg}}),
                          colour);
              fillPolygon(cv,
                          g.of({{72, 43 * sg}, {85, 46 * sg}, {97, 41 * sg}, {100, 30 * sg}, {97, 19 * sg},
                                {85, 14 * sg}, {72, 17 * sg}}),
                          colour);
              setPen();
              break;
            }
          }
        }
        ++count;
        // at least a pixel a step, however random the spacing
        const double stepLen = effect.randomspacing != 0 ? s * (1 + (uniform() - 0.5) * effect.randomspacing / 100) : s;
        v += std::max(1.0, stepLen);
      }
      remnant = v - d;
    }
    if (!teeth.empty()) teeth.push_back({static_cast<double>(points.back().x), static_cast<double>(points.back().y)});
  };
  walk(0);
  if (type == effectDiamonds) walk(1);
  if (!gathered.empty()) {
    if (layEffectMarks(cv, gathered, colour)) {
      // the pen left where the last mark ends, as drawing them one by one leaves it
      cv.moveTo(gathered.back().b.x, gathered.back().b.y);
    } else {
      setPen();
      for (const EffectMark& m : gathered) {
        cv.moveTo(m.a.x, m.a.y);
        cv.lineTo(m.b.x, m.b.y);
      }
    }
    gathered.clear();
  }
  if (type == effectEmbankment) {
    for (size_t k = 1; k < teeth.size(); ++k) {
      const double dx = teeth[k].first - teeth[k - 1].first, dy = teeth[k].second - teeth[k - 1].second;
      const double d = std::hypot(dx, dy);
      if (d <= 0) continue;
      const double w = markWidth();
      const Frame g{std::nearbyint((teeth[k].first + teeth[k - 1].first) / 2),
                    std::nearbyint((teeth[k].second + teeth[k - 1].second) / 2), dx / d, dy / d, w / 100};
      fillPolygon(cv, g.of({{20, 0}, {10, 5}, {8, 20}, {0, 100}, {-8, 20}, {-10, 5}, {-20, 0}}), colour);
    }
    teeth.clear();
  }
}

// ---------------------------------------------------------------- lines by hierarchy level

void ThierarchyLines::loadDefs(const TStringList& strings) {
  flist->clear();
  flist->addStrings(strings);
}

void ThierarchyLines::clear() { flist->clear(); }

void ThierarchyLines::DrawHierarchicalLine(Tview& view, int level, const Txyvalues& points) {
  if (!styledef || !line || !view.canvas) return;
  TstyleMan& sm = theStyleMan();
  Tpoints screen;
  for (const xyrec& p : points) {
    int32_t x, y;
    view.screenXY(p.x, p.y, x, y);
    screen.push_back(TPoint{x, y});
  }
  sm.ppmm = view.ppmm();
  styledef->clear();
  styledef->obType = 2;
  // a negative level has no text of its own: it takes the defaults rather than reading before
  // the list
  if (level >= 0 && level < flist->count()) {
    const std::string& text = (*flist)[level];
    size_t at = 0;
    while (at <= text.size()) {
      size_t comma = text.find(',', at);
      if (comma == std::string::npos) comma = text.size();
      const std::string item = text.substr(at, comma - at);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) {
        auto unquote = [](std::string v) {
          if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
          return v;
        };
        styledef->setProperty(unquote(item.substr(0, eq)), unquote(item.substr(eq + 1)));
      }
      at = comma + 1;
    }
  } else {
    switch (level) {
      case 0: styledef->setProperty("line.width", "2"); break;
      case 1: styledef->setProperty("line.width", "1"); break;
      case 2:
        styledef->setProperty("line.width", "0.5");
        styledef->setProperty("line.type", "dashed");
        break;
      case 3:
        styledef->setProperty("line.width", "0.3");
        styledef->setProperty("line.type", "dashed");
        styledef->setProperty("line.gap", "2");
        break;
      case 4:
        styledef->setProperty("line.width", "0.2");
        styledef->setProperty("line.type", "dashed");
        styledef->setProperty("line.gap", "3");
        styledef->setProperty("line.dash", "1");
        break;
      default: styledef->setProperty("line.colour", "gray"); break;
    }
  }
  line->load(styledef);
  // too few points draw nothing, and the closed test needs a first and a last point
  if (points.size() < 2) return;
  if (!trig) trig = std::make_unique<Ttrig>();
  if (!lineman) lineman = std::make_unique<TlineMan>();
  line->Draw(*view.canvas, screen, lineman->closed(points));
}
