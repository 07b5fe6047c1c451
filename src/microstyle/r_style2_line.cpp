#include "microstyle/r_style2_line.h"

#include "geometry/r_base_view.h"
#include "microstyle/r_raster.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "platform/p_simd.h"
#include "platform/p_smallfill.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_distband.h"
#include "raster/r_thickline.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_buffer.h"
#include "topology/r_Geom_step.h"
#include "geometry/r_Geom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace r_fancyStyle;

namespace r_style2 {

namespace {

constexpr double pi = 3.14159265358979323846;

int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

TColor tinted(TColor c, int32_t tint) {
  return tint >= 0 && tint < 100 && c >= 0 ? Tos::FadeColour(clWhite, c, tint) : c;
}

// a point of a frame at (x, y) whose x axis runs along (ca, sa), scaled
struct Frame {
  double x, y, ca, sa, k;
  TPoint at(double u, double v) const {
    return TPoint{rnd(x + (u * ca - v * sa) * k), rnd(y + (u * sa + v * ca) * k)};
  }
};

void fillPath(TCanvas& cv, const Frame& f, std::initializer_list<std::pair<double, double>> pts, TColor colour) {
  Tpoints ring;
  for (const auto& [u, v] : pts) ring.push_back(f.at(u, v));
  cv.pen.style = TPenStyle::psClear;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = colour;
  cv.polygon(ring.data(), static_cast<int>(ring.size()));
}

// a uniform real in [0, 1) of the program's random sequence
double uniform() { return programRandom(); }

// the colour of the shaded band's stroke of width n of width in all: darker outward
TColor bandGrey(TColor colour, int n, int width) {
  const double u = 1 - std::cos((1 - (n - 1.0) / width) * pi / 2);
  return RGB(rnd(GetRValue(colour) * u), rnd(GetGValue(colour) * u), rnd(GetBValue(colour) * u));
}

// The blend of a translucent strand's colour over the picture through its mask: a channel's
// new value depends only on its old one for a given grey of the mask, so each grey's 256
// answers a channel are worked out once, by the one expression, and looked up.
struct BlendTables {
  TColor colour = 0;
  int opacity = 0;
  std::vector<std::vector<uint8_t>> greys = std::vector<std::vector<uint8_t>>(256);
  const uint8_t* ready[256] = {};   // each grey's table once worked out
  const uint8_t* of(uint8_t grey) {
    if (ready[grey]) return ready[grey];
    std::vector<uint8_t>& t = greys[grey];
    if (t.empty()) {
      t.resize(768);
      // c + (k − c) × u × m ÷ 255, u the opacity ÷ 100 and m the mask's grey
      const double u = opacity / 100.0;
      const int k[3] = {static_cast<int>(GetBValue(colour)), static_cast<int>(GetGValue(colour)),
                        static_cast<int>(GetRValue(colour))};
      for (int c = 0; c < 3; ++c)
        for (int ch = 0; ch < 256; ++ch)
          t[static_cast<size_t>(256 * c + ch)] = static_cast<uint8_t>(std::clamp<long>(std::lrint(ch + (k[c] - ch) * u * grey / 255), 0, 255));
    }
    ready[grey] = t.data();
    return t.data();
  }
};

// the tables of a colour at an opacity, kept per drawing thread for the few styles in use
BlendTables& blendTables(TColor colour, int opacity) {
  thread_local std::vector<std::unique_ptr<BlendTables>> kept;
  for (auto& t : kept)
    if (t->colour == colour && t->opacity == opacity) return *t;
  if (kept.size() >= 16) kept.clear();
  kept.push_back(std::make_unique<BlendTables>());
  kept.back()->colour = colour;
  kept.back()->opacity = opacity;
  return *kept.back();
}

// the mask's bytes as the grey stroke routines take them, cut to the box
TgreyRaster maskRaster(Tbitmap8& mask, const TRect& box) {
  return TgreyRaster{mask.scanLine(0), mask.rowL(), mask.width(), mask.height(), box};
}

// a pen whose strokes the thick-line outliner lays as the painter does: solid or dashed by a
// pattern of its own, at least two pixels wide, flat-ended and round-joined
bool thickMaskStrokeFits(const TPen& pen) {
  return smallFillPixels() != 0 && thickStrokesHere() && pen.style == TPenStyle::psSolid && pen.color != clNone &&
         pen.width >= 2 && pen.endCap == TPenEnd::flat && pen.join == TPenJoin::round;
}

// the stroke set into the mask at level, clipped to the box, when its pen fits and it lies
// inside the mask's picture; false (nothing drawn) otherwise
bool thickMaskStroke(Tbitmap8& mask, const TRect& box, const TPen& pen, const TPoint* pts, int n, uint8_t level) {
  return thickMaskStrokeFits(pen) &&
         strokeThickGrey(maskRaster(mask, box), pts, n, pen.width, level, pen.dashes.empty() ? nullptr : &pen.dashes);
}

// The picture's and the mask's bytes under a box the strokes and the blend will use, asked for
// from memory ahead of the strokes, so they are at hand by the time the blend reaches them (a
// hint only: nothing is read or written). A box mostly under the last one asked for (the next
// layer of the same line) is passed over.
void warmPicture(TDIBSection& bm, Tbitmap8& mask, const TRect& box, const TRect& view) {
  thread_local TRect last{};
  const TRect b{std::max(box.left, view.left), std::max(box.top, view.top), std::min(box.right, view.right),
                std::min(box.bottom, view.bottom)};
  if (b.isEmpty()) return;
  const TRect common{std::max(b.left, last.left), std::max(b.top, last.top), std::min(b.right, last.right),
                     std::min(b.bottom, last.bottom)};
  if (!common.isEmpty() && int64_t{common.width()} * common.height() * 2 >= int64_t{b.width()} * b.height()) return;
  last = b;
  for (int y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = bm.scanLine(y);
    const uintptr_t from = reinterpret_cast<uintptr_t>(row + 3 * b.left) & ~uintptr_t{63};
    const uintptr_t to = reinterpret_cast<uintptr_t>(row + 3 * b.right);
    for (uintptr_t a = from; a < to; a += 64) _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T1);
    const uint8_t* m = mask.scanLine(y);
    const uintptr_t mFrom = reinterpret_cast<uintptr_t>(m + b.left) & ~uintptr_t{63};
    const uintptr_t mTo = reinterpret_cast<uintptr_t>(m + b.right);
    for (uintptr_t a = mFrom; a < mTo; a += 64) _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T1);
  }
}

}  // namespace

TlineDraw::TlineDraw()
    : pc(std::make_unique<TpolyClip>()), buffer(std::make_unique<TbufferLite>()), trans(std::make_unique<Ttrans>()) {}

TlineDraw::~TlineDraw() = default;

TPen TlineDraw::solidpen(TColor colour, int width) const {
  TPen p;
  p.color = colour;
  p.width = width;
  p.endCap = TPenEnd::round;
  return p;
}

TPen TlineDraw::solidpenSquare(TColor colour, int width) const {
  TPen p = solidpen(colour, width);
  p.endCap = TPenEnd::flat;
  return p;
}

TPen TlineDraw::dashDotPen(TColor colour, int width, int dash, int dot, int gap) const {
  TPen p = solidpenSquare(colour, width);
  p.dashes = {dash, gap, dot, gap};
  return p;
}

TPen TlineDraw::dashDotDotPen(TColor colour, int width, int dash, int dot, int gap) const {
  TPen p = solidpenSquare(colour, width);
  p.dashes = {dash, gap, dot, gap, dot, gap};
  return p;
}

double TlineDraw::pxm() const {
  if (!fview) return 1;
  if (scaleForLegend > 0) {
    const double saved = fview->mp();
    fview->setscale(scaleForLegend);
    const double m = fview->mp();
    fview->setmp(saved);
    return m > 0 ? m : 1;
  }
  return fview->mp() > 0 ? fview->mp() : 1;
}

double TlineDraw::pxd(double s) const {
  if (!fview) return s;
  return asMetres ? s / pxm() : s * fview->ppmm() * fview->magnify;
}

double TlineDraw::pxd0(double s) const {
  if (!fview) return s;
  return asMetres ? s / pxm() : s * fview->ppmm();
}

int TlineDraw::px(double s) const {
  const int v = rnd(pxd(s));
  return s > 0 && v < 1 ? 1 : v;
}

TColor TlineDraw::processColour(TColor c) const {
  // a drawer without its engine takes the engine's starting ghost colour
  if (ghost) return ms ? ms->ghostColour : 14474460;
  if (intensity != 0 && intensity != 100) return Tos::FadeColour(clWhite, c, intensity);
  return c;
}

bool TlineDraw::linePen(const TLineData& ld, TColor colour, int width, TPen& pen) const {
  switch (ld.linetype) {
    case lineSolid: pen = roundEnd ? solidpen(colour, width) : solidpenSquare(colour, width); return true;
    case lineDashed: pen = Tos::dashpen(colour, width, px(ld.dash), px(ld.gap)); return true;
    case lineDots: pen = Tos::dashpen(colour, width, px(ld.dot), px(ld.gap)); return true;
    case lineDotDash: pen = dashDotPen(colour, width, px(ld.dash), px(ld.dot), px(ld.gap)); return true;
    case lineDotDotDash: pen = dashDotDotPen(colour, width, px(ld.dash), px(ld.dot), px(ld.gap)); return true;
    default: return false;
  }
}

void TlineDraw::doLine(TCanvas& cv, const Tpoints& points, const TLineData& ld, TColor colour, int width) {
  if (points.size() < 2) return;
  TPen pen;
  if (!linePen(ld, colour, width, pen)) return;
  cv.pen = pen;
  cv.polyline(points.data(), static_cast<int>(points.size()));
}

void TlineDraw::doLineEnd(TCanvas& cv, int x1, int y1, int x2, int y2, int width, const TlineEndData& end) {
  cv.pen.style = TPenStyle::psClear;
  int r = px(end.size / 2);
  auto disc = [&](int rr, TColor c) {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = c;
    cv.ellipse(x1 - rr, y1 - rr, x1 + rr + 1, y1 + rr + 1);
  };
  const int type = end.endType;
  if (type >= endArrow && type <= endFineArrow) {
    // the stroke under the head goes, so the head alone shapes the end
    disc(r, clBlack);
    r = px(end.size);
  }
  const int h = r / 2;
  if (type == endBlob) {
    disc(r, clWhite);
  } else if (type == endRing) {
    disc(r, clWhite);
    disc(px(end.size / 4), clBlack);
  } else if (type >= endArrow && type <= endFineArrow) {
    double a = 0, b = 0;
    switch (type) {
      case endArrow: a = r, b = r; break;
      case endSquatArrow: a = r, b = h; break;
      case endMediumArrow: a = h, b = r; break;
      default: a = r / 4, b = r; break;
    }
    // never narrower than the line it ends
    a = std::max(a, std::nearbyint(width / 2.0));
    const double dx = x2 - x1, dy = y2 - y1, d = std::hypot(dx, dy);
    // a neighbour on the end point itself gives the head no direction: only the disc that
    // cleared the stroke is drawn, where dividing by the length 0 would place the corners nowhere
    if (d > 0) {
      // the frame's y axis runs from the tip back along the line
      const double uy_x = dx / d, uy_y = dy / d, ux_x = -uy_y, ux_y = uy_x;
      auto at = [&](double u, double v) { return TPoint{rnd(x1 + u * ux_x + v * uy_x), rnd(y1 + u * ux_y + v * uy_y)}; };
      const Tpoints tri{at(0, 0), at(-a, b), at(a, b), at(0, 0)};
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = clWhite;
      cv.polygon(tri.data(), static_cast<int>(tri.size()));
    }
  }
  cv.pen.style = TPenStyle::psSolid;
}

void TlineDraw::doDraw(const Tpoints& points, const TLineData& ld) {
  doDraw(points, px(ld.width), nullptr, &ld, nullptr, tinted(ld.colour, ld.tint));
}

void TlineDraw::doDraw(const Tpoints& points, int width, TeffectData* ed, const TLineData* ld,
                       const TFancyLineData* fld, TColor colour) {
  if (!fview || points.empty()) return;
  width = std::abs(width);
  colour = processColour(colour);
  int opacity = 100;
  if (ld) {
    if (ld->linetype == lineNone) return;
    opacity = ld->opacity;
  } else if (ed) {
    if (ed->effectType == effectNone) return;
    opacity = ed->opacity;
  } else {
    return;
  }
  TDIBSection* bm = fview->getbm();
  const bool band = !ld && ed && ed->effectType == effectVariableBand;
  if (opacity == 100 && !fld && !band) {
    TCanvas* cv = fview->canvas ? fview->canvas : (bm ? &bm->canvas() : nullptr);
    if (!cv) return;
    if (ld) doLine(*cv, points, *ld, colour, width);
    else doEffect(*cv, points, *ed, colour, width);
    return;
  }
  if (!bm || bm->empty()) return;
  int x1 = points[0].x, y1 = points[0].y, x2 = x1, y2 = y1;
  for (const TPoint& p : points) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
  }
  int grow = width;
  if (fld) grow = std::max({grow, px(fld->startEnd->size), px(fld->finishEnd->size)});
  // marks are sized without the view's magnification and are at least 3 pixels: the box
  // reaches past them, so none is cut off at its edge
  if (ed) grow = std::max(grow, rnd(pxd0(ed->width)) * 2 + 2);
  TRect box{x1 - grow, y1 - grow, x2 + grow + 1, y2 + grow + 1};
  if (box.left >= bm->width() || box.top >= bm->height()) return;
  pc->getBm8(*bm);
  box = TRect{std::max(0, box.left), std::max(0, box.top), std::min(bm->width(), box.right),
              std::min(bm->height(), box.bottom)};
  if (box.isEmpty()) return;
  pc->markBm8(box);
  warmPicture(*bm, *pc->bm8, box, fview->box);
  Tbitmap8& mask = *pc->bm8;
  // a stroke into the mask in the grey of its pen's red: a wide solid one outlined and scanned
  // here, else laid straight into the mask's bytes where the platform can, else painted
  // through a picture of the mask; every way the painter's pixels, clipped to the box
  auto grey = [&](const TPen& pen, const TPoint* pts, int n) {
    if (n < 2) return;
    const uint8_t level = static_cast<uint8_t>(GetRValue(pen.color));
    if (thickMaskStroke(mask, box, pen, pts, n, level)) return;
    if (strokeGreyPolyline(maskRaster(mask, box), pen, pts, n, level)) return;
    mask.paint(
        [&](TCanvas& cv) {
          cv.pen = pen;
          cv.polyline(pts, n);
        },
        &box);
  };
  if (ld) {
    TPen pen;
    if (linePen(*ld, clWhite, width, pen)) grey(pen, points.data(), static_cast<int>(points.size()));
    if (fld && points.size() >= 2 && (fld->startEnd->endType != endNone || fld->finishEnd->endType != endNone))
      mask.paint(
          [&](TCanvas& cv) {
            const int w = px(ld->width);
            if (fld->startEnd->endType != endNone)
              doLineEnd(cv, points[0].x, points[0].y, points[1].x, points[1].y, w, *fld->startEnd);
            const size_t n = points.size();
            if (fld->finishEnd->endType != endNone)
              doLineEnd(cv, points[n - 1].x, points[n - 1].y, points[n - 2].x, points[n - 2].y, w, *fld->finishEnd);
          },
          &box);
  } else if (ed->effectType == effectBand && points.size() >= 2) {
    grey(solidpenSquare(clWhite, width), points.data(), static_cast<int>(points.size()));
  } else if (ed->effectType == effectVariableBand && points.size() >= 2) {
    // the band's strokes, widest first, then the lines that cut it back on the far side
    thread_local std::vector<TPen> pens;
    thread_local std::vector<TgreyStroke> strokes;
    pens.clear();
    strokes.clear();
    const int count = static_cast<int>(points.size());
    // The strokes two pixels wide and more are worked out at once from each pixel's distance
    // to the line where they can be (a pixel near a stroke's edge may take the next stroke's
    // grey); then the one-pixel line and the cut-back lines as ever.
    // (the greys depend on the width alone: kept while it stays the same)
    thread_local std::vector<uint8_t> greys;
    thread_local int greysWidth = -1;
    if (greysWidth != width) {
      greys.assign(static_cast<size_t>(std::max(width, 0)) + 1, 0);
      for (int n = 2; n <= width; ++n) greys[static_cast<size_t>(n)] = static_cast<uint8_t>(GetRValue(bandGrey(clWhite, n, width)));
      greysWidth = width;
    }
    const bool byDistance =
        bandByDistance() && distanceBand(maskRaster(mask, box), points.data(), count, width, greys.data());
    for (int n = byDistance ? 1 : width; n >= 1; --n) pens.push_back(solidpenSquare(bandGrey(clWhite, n, width), n));
    for (const Tpoints& l : tempPt)
      if (l.size() >= 2) pens.push_back(solidpenSquare(clBlack, width / 2));
    size_t k = 0;
    for (int n = byDistance ? 1 : width; n >= 1; --n, ++k)
      strokes.push_back({&pens[k], points.data(), count, static_cast<uint8_t>(GetRValue(pens[k].color))});
    for (const Tpoints& l : tempPt)
      if (l.size() >= 2) strokes.push_back({&pens[k++], l.data(), static_cast<int>(l.size()), 0});
    // the wide strokes are outlined here one by one, in order; only when none is do they all
    // go to the platform at once
    bool anyThick = false;
    for (const TgreyStroke& st : strokes) anyThick = anyThick || thickMaskStrokeFits(*st.pen);
    if (anyThick || !strokeGreyPolylines(maskRaster(mask, box), strokes.data(), static_cast<int>(strokes.size())))
      for (const TgreyStroke& st : strokes) grey(*st.pen, st.points, st.count);
  } else {
    mask.paint([&](TCanvas& cv) { doEffect(cv, points, *ed, clWhite, width); }, &box);
  }
  const TRect vb = fview->box;
  BlendTables& tables = blendTables(colour, opacity);
  for (int y = std::max(box.top, vb.top); y < std::min(box.bottom, vb.bottom); ++y) {
    const uint8_t* m = pc->bm8->scanLine(y);
    uint8_t* row = bm->scanLine(y);
    // the table of the grey last met: a stroke's pixels run in one grey
    uint8_t lastGrey = 0;
    const uint8_t* t = nullptr;
    const int xEnd = std::min(box.right, vb.right);
    int x = std::max(box.left, vb.left);
    const __m128i zero = _mm_setzero_si128();
    while (x < xEnd) {
      // most of the box is untouched by the strokes: sixteen bytes of the mask at a time are
      // passed over while they are all 0, and the first inked one is found among them
      while (xEnd - x >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
        const uint32_t inked = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
        if (inked) {
          x += __builtin_ctz(inked);
          break;
        }
        x += 16;
      }
      if (xEnd - x < 16)
        for (; x < xEnd && m[x] == 0; ++x) {}
      // then the pixels one by one up to the next gap in the mask
      for (; x < xEnd; ++x) {
        const uint8_t g = m[x];
        if (g == 0) break;
        if (g != lastGrey) {
          t = tables.of(g);
          lastGrey = g;
        }
        uint8_t* p = row + 3 * x;
        p[0] = t[p[0]];
        p[1] = t[256 + p[1]];
        p[2] = t[512 + p[2]];
      }
    }
  }
}

Tpoints TlineDraw::toPixels(const Txyvalues& xy) const {
  Tpoints out;
  if (!fview) return out;
  for (const xyrec& p : xy) {
    int32_t xi = 0, yi = 0;
    fview->screenXY(p.x, p.y, xi, yi);
    if (out.empty() || !(out.back() == TPoint{xi, yi})) out.push_back(TPoint{xi, yi});
  }
  return out;
}

void TlineDraw::drawBase(const Tpoints& points, const TFancyLineData& style) {
  const TLineData& base = *style.base;
  if (style.startEnd->endType != endNone || style.finishEnd->endType != endNone)
    doDraw(points, px(base.width), nullptr, &base, &style, tinted(base.colour, base.tint));
  else
    doDraw(points, base);
}

void TlineDraw::Draw(Tview& view, const Tpoints& points, bool showVertices, const TFancyLineData& style) {
  fview = &view;
  drawBase(points, style);
  if (showVertices) doVertices(points);
}

void TlineDraw::Draw(Tview& view, const Txyvalues& xy, bool showVertices, const TFancyLineData& style) {
  fview = &view;
  const Tpoints points = toPixels(xy);
  setproc("Draw" + std::to_string(style.base->linetype));
  drawBase(points, style);
  if (style.centre->linetype != lineNone) {
    iscentre = true;
    doDraw(points, *style.centre);
    iscentre = false;
  }
  if (style.centreeffect->effectType != effectNone)
    doDraw(points, px(style.centreeffect->width), style.centreeffect.get(), nullptr, nullptr,
           style.centreeffect->colour);
  // millimetres on paper become metres at the view's own scale, as the strands' widths become
  // its pixels
  const double mpp = view.mp();
  auto toMetres = [&](double mm) { return asMetres ? mm : mm * view.ppmm() * view.magnify * mpp; };
  const double halfBase = toMetres(style.base->width / 2);
  // the offset lines at d, joined end to end first when stitch is set
  auto offsets = [&](double d, bool stitch) {
    buffer->executeSimpleRightLine(xy, d);
    TpolyXyValues made = buffer->results;
    if (stitch) {
      if (!lineman) lineman = std::make_unique<TlineMan>();
      lineman->StitchLines(made);
    }
    TpolyPoints out;
    for (const Txyvalues& line : made) {
      Tpoints p = toPixels(line);
      if (p.size() >= 2) out.push_back(std::move(p));
    }
    return out;
  };
  auto side = [&](bool left, TeffectData& effect, const TLineData& strand) {
    const double sign = left ? -1 : 1;
    const int et = effect.effectType;
    if (et == effectBand || et == effectVariableBand) {
      const double d = halfBase + toMetres(effect.width / 2);
      const double v = et == effectBand ? sign * d : -sign * d;
      // a shaded band's far-side lines, and a right band's lines, are joined first
      TpolyPoints lines = offsets(v, et == effectVariableBand || !left);
      if (et == effectBand) {
        for (const Tpoints& l : lines) doDraw(l, px(effect.width), &effect, nullptr, nullptr, effect.colour);
      } else {
        tempPt = lines;
        doDraw(points, px(2 * effect.width), &effect, nullptr, nullptr, effect.colour);
        tempPt.clear();
      }
    }
    if (strand.linetype != lineNone || (et != effectNone && et != effectBand && et != effectVariableBand)) {
      for (Tpoints l : offsets(sign * halfBase, false)) {
        if (left) std::reverse(l.begin(), l.end());
        if (et != effectNone && et != effectBand && et != effectVariableBand)
          doDraw(l, px(effect.width), &effect, nullptr, nullptr, effect.colour);
        if (strand.linetype != lineNone) doDraw(l, strand);
      }
    }
  };
  side(true, *style.lefteffect, *style.left);
  side(false, *style.righteffect, *style.right);
  if (style.base->withSymbols) doSymbols(points, style);
  if (showVertices) doVertices(points);
  setproc("");
}

bool TlineDraw::DrawBackground(Tview& view, const Txyvalues& xy, const TFancyLineData& style) {
  fview = &view;
  return DrawBackground(view, toPixels(xy), style);
}

bool TlineDraw::DrawBackground(Tview& view, const Tpoints& points, const TFancyLineData& style) {
  fview = &view;
  TLineData& base = *style.base;
  if (!base.withBackLine || base.linetype == lineNone) return false;
  int w = px(base.width);
  if (base.backextrawidth != 0) w = std::max(w + 2, px(base.backextrawidth + base.width));
  const int32_t saved = base.linetype;
  base.linetype = lineSolid;
  doDraw(points, w, nullptr, &base, nullptr, tinted(base.backcolour, base.backtint));
  base.linetype = saved;
  return true;
}

void TlineDraw::doVertices(const Tpoints& points) {
  if (points.size() < 2 || !fview) return;
  TDIBSection* bm = fview->getbm();
  if (!bm) return;
  const int k = std::max(1, rnd(fview->ppmm() * 0.45));
  auto square = [&](const TPoint& p, int half, TColor c) {
    for (int y = p.y - half; y < p.y + half + 1; ++y)
      for (int x = p.x - half; x < p.x + half + 1; ++x) bm->setPixel(x, y, c);
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const bool end = i == 0 || i + 1 == points.size();
    square(points[i], end ? k + 1 : k, RGB(255, 0, 0));
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const bool end = i == 0 || i + 1 == points.size();
    if (end) square(points[i], 1, RGB(255, 255, 0));
    else bm->setPixel(points[i].x, points[i].y, clWhite);
  }
}

// ---------------------------------------------------------------- effects

void TlineDraw::doEffect(TCanvas& cv, const Tpoints& points, TeffectData& ed, TColor colour, int width) {
  if (points.size() < 2) return;
  const int type = ed.effectType;
  if (type == effectBand) {
    cv.pen = solidpenSquare(colour, width);
    cv.polyline(points.data(), static_cast<int>(points.size()));
    return;
  }
  if (type == effectVariableBand) {
    for (int n = width; n >= 1; --n) {
      cv.pen = solidpenSquare(bandGrey(colour, n, width), n);
      cv.polyline(points.data(), static_cast<int>(points.size()));
    }
    for (const Tpoints& l : tempPt) {
      cv.pen = solidpenSquare(clBlack, width / 2);
      cv.polyline(l.data(), static_cast<int>(l.size()));
    }
    return;
  }
  ed.randomspacing = ed.randomwidth;
  if (ed.spacing < 0.2) ed.spacing = 1;
  double ds = pxd0(ed.spacing);
  if (ed.spacing > 0) ds = std::max(ds, 4.0);
  double dw = pxd0(ed.width);
  if (ed.width > 0) dw = std::max(dw, 3.0);
  const int penW = px(0.2);
  auto setPen = [&] {
    cv.pen = solidpen(colour, penW);
  };
  auto markSize = [&] { return ed.randomwidth != 0 ? dw * (1 + (uniform() - 0.5) * ed.randomwidth / 100) : dw; };
  if (type == effectEmbankment || type == effectTaperedEmbankment) {
    TstepLine step;
    step.setSpacing(ds);
    step.startOffset = true;
    step.setA(points);
    const double total = step.totalLength();
    double x = 0, y = 0;
    int n = 0;
    // the teeth draw on from the program's random sequence as it stands (no restart)
    while (step.getNext(x, y)) {
      if (++n % 2 == 1) continue;
      double w = dw;
      if (type == effectTaperedEmbankment && total > 0) w *= std::sin(pi * step.position() / total);
      if (ed.randomwidth != 0) w *= 1 + (uniform() - 0.5) * ed.randomwidth / 100;
      // the walker's direction: a frame whose y axis points to the right of travel
      const Frame f{std::nearbyint(x), std::nearbyint(y), step.cosg(), step.sing(), w / 100};
      fillPath(cv, f, {{20, 0}, {10, 3}, {4, 20}, {0, 100}, {-4, 20}, {-10, 3}, {-20, 0}, {20, 0}}, colour);
    }
    setPen();
    return;
  }
  auto walk = [&](bool mirrored) {
    // the program's random sequence restarted at 0: a line's marks are alike on every draw
    setRandSeed(0);
    setPen();
    cv.moveTo(points[0].x, points[0].y);
    double carry = 0;
    int count = 0;
    for (size_t k = 1; k < points.size(); ++k) {
      const double x1 = points[k - 1].x, y1 = points[k - 1].y, x2 = points[k].x, y2 = points[k].y;
      const double L = std::hypot(x2 - x1, y2 - y1);
      if (L <= 0) continue;
      const double ca = (x2 - x1) / L, sa = (y2 - y1) / L;
      double f = carry;
      while (f < L) {
        double x = std::nearbyint(x1 + (x2 - x1) * f / L), y = std::nearbyint(y1 + (y2 - y1) * f / L);
        double w = markSize();
        if (iscentre) {
          if (type == effectSlopedLines) {
            x = std::nearbyint(x + sa * w / 2 - w * ca / 2);
            y = std::nearbyint(y - ca * w / 2 - w * sa / 2);
          } else if (type != effectDiamonds && type != effectArrowHead && type != effectFootsteps) {
            x = std::nearbyint(x + sa * w / 2);
            y = std::nearbyint(y - ca * w / 2);
          }
        }
        const Frame frame{x, y, ca, sa, 1};
        auto stroke = [&](TPoint a, TPoint b) {
          cv.moveTo(a.x, a.y);
          cv.lineTo(b.x, b.y);
        };
        switch (type) {
          case effectZigzag:
          case effectDiamonds:
            if (mirrored) w = -w;
            if (count % 2 == 1) cv.lineTo(rnd(x - sa * w), rnd(y + ca * w));
            else cv.lineTo(rnd(x), rnd(y));
            break;
          case effectBeads: {
            const int r = rnd(w / 2);
            const int cx = rnd(x - sa * w / 2), cy = rnd(y + ca * w / 2);
            cv.pen.style = TPenStyle::psClear;
            cv.brush.style = TBrushStyle::bsSolid;
            cv.brush.color = colour;
            cv.ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
            setPen();
            break;
          }
          case effectCrosses:
            stroke(frame.at(0, 0), frame.at(0, rnd(w)));
            stroke(frame.at(-rnd(w / 2), rnd(w / 2)), frame.at(rnd(w / 2), rnd(w / 2)));
            break;
          case effectDiagonalCrosses:
            stroke(frame.at(-rnd(w / 2), 0), frame.at(rnd(w / 2), rnd(w)));
            stroke(frame.at(rnd(w / 2), 0), frame.at(-rnd(w / 2), rnd(w)));
            break;
          case effectHedge:
            for (double s : {0.35, 0.0, -0.35})
              stroke(TPoint{rnd(x), rnd(y)}, TPoint{rnd(x - sa * w + ca * s * w), rnd(y + ca * w + sa * s * w)});
            break;
          case effectArrowHead: {
            const Frame g{x, y, ca, sa, rnd(w) / 200.0};
            fillPath(cv, g, {{0, 0}, {-150, 100}, {-100, 0}, {-150, -100}, {0, 0}}, colour);
            setPen();
            break;
          }
          case effectLines: stroke(TPoint{rnd(x), rnd(y)}, TPoint{rnd(x - sa * w), rnd(y + ca * w)}); break;
          case effectSlopedLines:
            stroke(TPoint{rnd(x), rnd(y)}, TPoint{rnd(x - sa * w + ca * w), rnd(y + ca * w + sa * w)});
            break;
          case effectFootsteps: {
            const double angle = std::atan2(sa, ca) + (count % 2 == 1 ? 15 : -15) * pi / 180;
            const double s = count % 2 == 1 ? -1 : 1;
            const Frame g{x, y, std::cos(angle), std::sin(angle), rnd(w) / 100.0};
            fillPath(cv, g,
                     {{0, 30 * s}, {5, 45 * s}, {15, 48 * s}, {30, 50 * s}, {40, 46 * s}, {55, 44 * s}, {65, 42 * s},
                      {65, 18 * s}, {55, 16 * s}, {40, 14 * s}, {30, 10 * s}, {15, 12 * s}, {5, 15 * s}, {0, 30 * s}},
                     colour);
            fillPath(cv, g,
                     {{72, 43 * s}, {85, 46 * s}, {97, 41 * s}, {100, 30 * s}, {97, 19 * s}, {85, 14 * s}, {72, 17 * s},
                      {72, 43 * s}},
                     colour);
            setPen();
            break;
          }
          default: break;
        }
        ++count;
        // at least a pixel a step, however the spacing is randomised
        const double step = ed.randomspacing != 0 ? ds * (1 + (uniform() - 0.5) * ed.randomspacing / 100) : ds;
        f += std::max(1.0, step);
      }
      carry = f - L;
    }
  };
  walk(false);
  if (type == effectDiamonds) {
    cv.moveTo(points[0].x, points[0].y);
    walk(true);
  }
}

// ---------------------------------------------------------------- symbols along the line

void TlineDraw::drawSymbol(int x, int y, const TSymbolData& sd, double ca, double sa) {
  if (!ms || !ms->fsymbols || !fview || !fview->canvas) return;
  TmicroSymbols& set = *ms->fsymbols;
  double sine = 0, cosine = 1;
  switch (sd.alignment) {
    case alignUpright: break;
    case alignVerticalAxis: sine = ca, cosine = -sa; break;
    case alignHorizontalAxis: sine = sa, cosine = ca; break;
    default: return;
  }
  set.insertionx = -sd.insertionx;
  set.insertiony = sd.insertiony;
  set.forcedColour = sd.colour;
  const int h = px(sd.size);
  set.DrawSymbol(*fview->canvas, x, y, h, px(sd.size / 20), sd.colour, sd.colour, sine, cosine,
                 set.getSymbol(sd.symbolType));
  set.overrideColours = false;
  set.insertionx = set.insertiony = 0;
}

void TlineDraw::doSymbols(const Tpoints& points, const TFancyLineData& style) {
  const TSymbolData& s1 = *style.symbol;
  const TSymbolData& s2 = *style.symbol2;
  const bool two = s2.symbolType != symNone;
  if (s1.spacingType == 0 || s1.spacingType == 100) {
    const double a = pxd0(s1.spacing), b = two ? pxd0(s2.spacing) : a;
    if (!(a + b > 0) || points.size() < 2) return;
    double T = 0;
    for (size_t k = 1; k < points.size(); ++k)
      T += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
    const double q = 2 * T / (a + b);
    double carry = (q - std::floor(q)) * (a + b) / 4;
    int n = 0;
    for (size_t k = 1; k < points.size(); ++k) {
      const double x1 = points[k - 1].x, y1 = points[k - 1].y;
      const double dx = points[k].x - x1, dy = points[k].y - y1, L = std::hypot(dx, dy);
      if (L <= 0) continue;
      while (carry <= L) {
        const bool second = two && n % 2 == 1;
        drawSymbol(rnd(x1 + dx * carry / L), rnd(y1 + dy * carry / L), second ? s2 : s1, dx / L, dy / L);
        double next = second ? b : a;
        // random steps draw on from the program's random sequence as it stands
        if (s1.spacingType == 100) next *= 1 + (uniform() - 0.5) * 0.8;
        // (a spacing of 0 puts the next symbol on the same spot; the row moves on by the two
        // spacings together, which are above 0)
        carry += next;
        ++n;
      }
      carry -= L;
    }
  } else if (s1.spacingType == 1) {
    if (points.size() < 2) return;
    const size_t last = points.size() - 1;
    int n = 0;   // symbols placed: a vertex without a direction takes no turn
    for (size_t i = 0; i <= last; ++i) {
      const TPoint from = points[i == 0 ? 0 : i - 1], to = points[i == last ? last : i + 1];
      const double dx = to.x - from.x, dy = to.y - from.y, d = std::hypot(dx, dy);
      if (d <= 0) continue;
      drawSymbol(points[i].x, points[i].y, two && n % 2 == 1 ? s2 : s1, dx / d, dy / d);
      ++n;
    }
  }
}

}  // namespace r_style2
