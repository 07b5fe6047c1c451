// Polygon fills: tint with an edge band, hatches, symbol and dot lattices tied to the ground,
// a second fill on top, and edge bands along outlines.
#include "styles/r_style_drawers.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_simd.h"
#include "platform/p_smallfill.h"
#include "platform/p_thinpoly.h"
#include "platform/p_thinline.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "raster/r_strokeband.h"
#include "styles/r_style.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// std::lrint as the processor rounds (to nearest, halves to even, in the default mode),
// without a call into the library
inline int rnd(double v) {
#if defined(__SSE2__)
  return static_cast<int>(_mm_cvtsd_si64(_mm_set_sd(v)));
#else
  return static_cast<int>(std::lrint(v));
#endif
}
TColor tinted(TColor colour, int32_t tint) { return colour == -1 ? -1 : Tos::FadeColour(clWhite, colour, tint); }
constexpr int tileSide = 222;   // a symbol of 210 pixels with a margin

Tblend& blender() {
  TstyleMan& sm = theStyleMan();
  if (!sm.blend) sm.blend = std::make_unique<Tblend>();
  return *sm.blend;
}

}  // namespace

void TfillDraw::load(Tstyledef* sd) {
  TstyleMan& sm = theStyleMan();
  r_style::TFillData* fd = sd && sd->Fill ? sd->Fill.get() : sm.defFill.get();
  // no fill part and no default one to fall back on: the drawer keeps what it held
  if (!fd) return;
  filltype = fd->filltype;
  opacity = fd->opacity;
  colour = tinted(fd->colour, fd->tint);
  edgecolour = tinted(fd->edgecolour, fd->edgetint);
  edgewidth = sm.PixelWidth(fd->edgewidth);
  // a negative or unreadable width is no band: the tint would get a band of a negative width
  if (!(fd->edgewidth > 0)) edgewidth = 0;
  edgeopacity = fd->edgeopacity;
  edgegraded = fd->edgegraded;
  edgeOut = fd->edgeout;
  symbol1->clear();
  symbol2->clear();
  hassecondhatch = fd->hassecondhatch;
  if (TstyleMan::isHatchFill(filltype)) {
    auto loadHatch = [&](TSimplelineDraw& h, r_style::TLineData* ld) {
      h.load(ld ? ld : sm.defLine.get());
      // a fill without a colour has none to fade: the strand keeps its own
      if (h.autocolour > 0 && colour != -1) h.colour = Tos::FadeColour(colour, clBlack, h.autocolour);
    };
    loadHatch(*hatch1, fd->hatch.get());
    if (hassecondhatch) loadHatch(*hatch2, fd->hatch2.get());
  } else if (filltype == fillSymbols) {
    randomness = fd->randomness;
    hassecondsymbol = fd->hassecondsymbol;
    symbolsspillout = fd->symbolsspillout;
    symbol1->load(fd->symbol.get());
    if (hassecondsymbol) symbol2->load(fd->symbol2.get());
  } else if (filltype == fillDots) {
    dotsize = sm.PixelWidthD(fd->dotsize);
    dotsizerandomness = fd->dotsizerandomness;
    randomness = fd->dotspacerandomness;
    dotspacing = sm.PixelWidthD(fd->dotspacing);
    dotcolour = fd->dotcolour;
    dottint = fd->dottint;
  }
  secondSD = fd->secondSD.get();
  secondFd.reset();
  // a definition that names itself as its own second fill would load and draw for ever
  if (secondSD && secondSD != sd) {
    secondFd = std::make_unique<TfillDraw>();
    secondFd->load(secondSD);
  }
}

void TfillDraw::snap(TRect& box, double P, double rowPitch) const {
  if (!view || !(P > 0) || !(rowPitch > 0)) return;
  const double m = view->mp();
  double wx, wy;
  view->worldXY(wx, wy, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
  wx = std::nearbyint(wx / (2 * P * m)) * 2 * P * m;
  wy = std::nearbyint(wy / (2 * rowPitch * m)) * 2 * rowPitch * m;
  double xc, yc;
  view->screenXYd(wx, wy, xc, yc);
  const double hw = (std::trunc(box.width() / 2.0 / (2 * P)) + 2) * 2 * P;
  const double hh = (std::trunc(box.height() / 2.0 / (2 * rowPitch)) + 2) * 2 * rowPitch;
  box = TRect{rnd(xc - hw), rnd(yc - hh), rnd(xc + hw), rnd(yc + hh)};
}

void TfillDraw::Draw(TCanvas& cv, const TRect& boxIn) {
  TRect box = boxIn;
  double p1 = 0, p2 = 0, P = 0;
  const bool patterned = filltype >= fillLeftHatch && filltype <= fillDots;
  if (patterned) {
    p1 = filltype == fillSymbols ? symbol1->spacing : filltype == fillDots ? dotspacing : hatch1->spacing;
    if (filltype <= fillOffsetHorizontalHatch && hassecondhatch) {
      p2 = hatch2->spacing;
      P = p1 + p2;
    } else {
      p2 = p1;
      P = p1;
    }
    if (filltype == fillSymbols) P = std::max(P, 6.0);
    if (filltype == fillDots) P = std::max(P, 3.0);
    if (filltype == fillSymbols || filltype == fillDots) {
      p1 = P;
      p2 = std::sqrt(3.0) / 2 * P;
    }
    // a pitch of nothing would never step on
    if (!(P >= 1)) P = std::max(P, 1.0), p1 = std::max(p1, 1.0), p2 = std::max(p2, 1.0);
  }
  const bool diagonal = filltype >= fillLeftHatch && filltype <= fillDiamondHatch;
  double x0 = 0, y0 = 0;
  if (diagonal) {
    const double c = std::hypot(box.width(), box.height()) / 2;
    p1 /= std::sqrt(2.0);
    p2 /= std::sqrt(2.0);
    P /= std::sqrt(2.0);
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0, h = std::sqrt(2.0) * c;
    box = TRect{rnd(cx - h), rnd(cy - h), rnd(cx + h), rnd(cy + h)};
    snap(box, P, P);
    x0 = box.left;
    y0 = (box.top + box.bottom) / 2.0;
  } else if (patterned) {
    snap(box, P, (filltype == fillSymbols || filltype == fillDots) ? p2 : P);
  }
  const double d = std::hypot(box.width(), box.height());
  if (filltype != fillEmpty && colour >= 0 && opacity > 0) {
    Tblend& bl = blender();
    if (pa && !pa->empty()) {
      const TColor edge = Tos::FadeColour(colour, edgecolour, edgeopacity);
      const TiList parts = pp ? *pp : TiList{};
      bl.Tint(cv, box, *pa, parts, colour, edge, edgewidth, edgegraded, opacity);
      pa = nullptr;
      pp = nullptr;
    } else {
      bl.Tint(cv, box, colour, opacity);
    }
  }
  if (TstyleMan::isHatchFill(filltype)) hatch(cv, box, {p1, p2, P, diagonal, x0, y0, d});
  else if (filltype == fillSymbols || filltype == fillDots) lattice(cv, box, P, p2);
  if (secondFd) secondFd->Draw(cv, box);
}

namespace {

// The bounds of the pixels the runs hold: {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN} when
// they hold none.
TRect runsBounds(const TclipRuns& runs) {
  TRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const int* const first = runs.first.data();
  const int* const xs = runs.xs.data();
  const int rows = runs.box.height();
  if (rows <= 0 || first[rows] == first[0]) return b;
  // the row starts never fall: the first row holding a run is the last whose start is the
  // first row's, the last one the first whose end is past every run
  const int r0 = static_cast<int>(std::upper_bound(first, first + rows + 1, first[0]) - first) - 1;
  const int r1 = static_cast<int>(std::lower_bound(first, first + rows + 1, first[rows]) - first);
  b.top = runs.box.top + r0;
  b.bottom = runs.box.top + r1;
  for (int r = r0; r < r1; ++r) {
    const int k = first[r], e = first[r + 1];
    if (e == k) continue;
    b.left = std::min(b.left, xs[k]);
    b.right = std::max(b.right, xs[e - 1]);
  }
  return b;
}

// Hatch lines one pixel wide drawn straight into the raster, cut to the canvas's clip by its
// runs rather than by the painter line by line. A line whose end pixels both lie outside the
// clip shows only the pixels between them; one with an end inside is stepped as the painter
// steps it (thinLinePixels), its ends capped as the pen's. A line the runs do not cover is left
// to the painter, which draws the same pixels.
// an upright line's rows [y0, y1) in column x
struct ThatchColumn {
  int x, y0, y1;
  TColor colour;
};

class ThatchRows {
public:
  // box: where the lines reach; runs and columns: room the rows work in, kept by the caller
  ThatchRows(TCanvas& cv, const TRect& box, TclipRuns& runs, std::vector<ThatchColumn>& columns)
      : tg_(cv.target()), runs_(runs), columns_(columns) {
    columns_.clear();
    const bool plain = cv.graphicsMode() != GM_ADVANCED || cv.worldTransform() == XFORM{};
    const TRect area{std::max(0, box.left - 2), std::max(0, box.top - 2), std::min(tg_.width(), box.right + 2),
                     std::min(tg_.height(), box.bottom + 2)};
    // an open path takes lines as figures: they are the painter's to add
    ok_ = plain && !cv.pathOpen() && !area.isEmpty() && clipRuns(cv, area, runs_) && runs_.exact;
    // the rows and columns the runs hold: a line elsewhere shows nothing
    if (ok_) held_ = runsBounds(runs_);
  }
  bool ok() const { return ok_; }

  // false when the line is not one this can draw; capped: the pen's ends are round or square
  bool line(TPoint a, TPoint b, TColor colour, bool capped) {
    const TRect& area = runs_.box;
    if (a.y == b.y) {
      if (a.x > b.x) std::swap(a, b);
      if (a.y < 0 || a.y >= tg_.height() || b.x < 0 || a.x >= tg_.width()) return true;
      // the runs must hold every pixel of the line the raster has
      if (a.y < area.top || a.y >= area.bottom || std::max(a.x, 0) < area.left ||
          std::min(b.x, tg_.width() - 1) >= area.right)
        return false;
      if (inside(a.x, a.y) || inside(b.x, b.y)) return stepped(a, b, colour, capped);
      uint8_t* row = tg_.scanLine(a.y);
      for (int k = runs_.begin(a.y); k < runs_.end(a.y); k += 2) {
        const int x0 = std::max(a.x + 1, runs_.xs[k]), x1 = std::min(b.x, runs_.xs[k + 1]);
        for (int x = x0; x < x1; ++x) put(row + 3 * x, colour);
      }
      return true;
    }
    if (a.x == b.x) {
      if (a.y > b.y) std::swap(a, b);
      if (a.x < 0 || a.x >= tg_.width() || b.y < 0 || a.y >= tg_.height()) return true;
      if (a.x < area.left || a.x >= area.right || std::max(a.y, 0) < area.top ||
          std::min(b.y, tg_.height() - 1) >= area.bottom)
        return false;
      if (inside(a.x, a.y) || inside(b.x, b.y)) return stepped(a, b, colour, capped);
      if (a.x < held_.left || a.x >= held_.right) return true;
      // the rows between the ends, laid with the other columns row by row (lay); held rows
      // lie within the runs' box
      const int y0 = std::max(a.y + 1, held_.top), y1 = std::min(b.y, held_.bottom);
      if (y0 < y1) columns_.push_back(ThatchColumn{a.x, y0, y1, colour});
      return true;
    }
    return false;
  }

  // The upright lines taken so far written row by row: in each row the columns are met in
  // order along its runs. The lines given since the last call are of one colour, opaque, so
  // the order they are laid in does not show.
  void lay() {
    if (columns_.empty()) return;
    std::sort(columns_.begin(), columns_.end(), [](const ThatchColumn& u, const ThatchColumn& v) { return u.x < v.x; });
    int top = INT32_MAX, bottom = INT32_MIN;
    for (const ThatchColumn& c : columns_) top = std::min(top, c.y0), bottom = std::max(bottom, c.y1);
    // locals, not the members: every byte written may alias what they point to
    const ThatchColumn* const cols = columns_.data();
    const int n = static_cast<int>(columns_.size());
    const int* const first = runs_.first.data();
    const int* const xs = runs_.xs.data();
    const int box = runs_.box.top;
    for (int y = top; y < bottom; ++y) {
      uint8_t* const row = tg_.scanLine(y);
      int c = 0;
      for (int k = first[y - box], e = first[y - box + 1]; k < e && c < n; k += 2) {
        while (c < n && cols[c].x < xs[k]) ++c;
        for (; c < n && cols[c].x < xs[k + 1]; ++c)
          if (y >= cols[c].y0 && y < cols[c].y1) put(row + 3 * cols[c].x, cols[c].colour);
      }
    }
    columns_.clear();
  }

private:
  // an upright line with an end inside the clip: the painter's pixels of it, a capped end
  // reaching a pixel further, which the runs must hold too
  bool stepped(TPoint a, TPoint b, TColor colour, bool capped) {
    const TRect& area = runs_.box;
    const TRect raster{0, 0, tg_.width(), tg_.height()};
    const TRect reach{std::max(std::min(a.x, b.x) - 1, 0), std::max(std::min(a.y, b.y) - 1, 0),
                      std::min(std::max(a.x, b.x) + 2, raster.right), std::min(std::max(a.y, b.y) + 2, raster.bottom)};
    if (reach.left < area.left || reach.top < area.top || reach.right > area.right || reach.bottom > area.bottom)
      return false;
    thinLinePixels(a.x, a.y, b.x, b.y, capped, raster, area, [&](int x, int y) {
      if (inside(x, y)) put(tg_.scanLine(y) + 3 * x, colour);
    });
    return true;
  }
  bool inside(int x, int y) const {
    if (y < runs_.box.top || y >= runs_.box.bottom) return false;
    for (int k = runs_.begin(y); k < runs_.end(y); k += 2)
      if (x < runs_.xs[k]) return false;
      else if (x < runs_.xs[k + 1]) return true;
    return false;
  }
  static void put(uint8_t* q, TColor c) {
    q[0] = static_cast<uint8_t>(GetBValue(c));
    q[1] = static_cast<uint8_t>(GetGValue(c));
    q[2] = static_cast<uint8_t>(GetRValue(c));
  }
  TDIBSection& tg_;
  TclipRuns& runs_;
  std::vector<ThatchColumn>& columns_;
  TRect held_{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  bool ok_ = false;
};

// Solid one-pixel lines of any slant, in drawing order, stepped as the painter steps them
// (thinLinePixels) into a scratch of marks, each drawer its own mark, then laid into the raster
// through the clip's runs: the pixels the painter gives clipping every line, without a call
// of the painter a line. false (nothing drawn) when the clip is not one the runs follow.
struct ThatchMark {
  TPoint a, b;
  bool second;
};

// The lists a hatch works in, kept per thread from one hatch to the next; a hatch drawn while
// another is (from within a patterned line's own drawing) gets lists of its own.
struct ThatchLists {
  std::vector<TPoint> run;
  std::vector<int> counts;
  std::vector<ThatchMark> marks;
  TclipRuns runs;
  std::vector<ThatchColumn> columns;
};
class ThatchListsHeld {
public:
  ThatchListsHeld() {
    if (busy()) {
      own_ = std::make_unique<ThatchLists>();
      lists_ = own_.get();
    } else {
      busy() = true;
      lists_ = &kept();
      lists_->run.clear();
      lists_->counts.clear();
      lists_->marks.clear();
    }
  }
  ~ThatchListsHeld() {
    if (!own_) busy() = false;
  }
  ThatchListsHeld(const ThatchListsHeld&) = delete;
  ThatchListsHeld& operator=(const ThatchListsHeld&) = delete;
  ThatchLists& operator*() const { return *lists_; }

private:
  static ThatchLists& kept() {
    thread_local ThatchLists lists;
    return lists;
  }
  static bool& busy() {
    thread_local bool inUse = false;
    return inUse;
  }
  std::unique_ptr<ThatchLists> own_;
  ThatchLists* lists_;
};

bool layMarks(TCanvas& cv, const std::vector<ThatchMark>& marks, TColor first, TColor second) {
  if (marks.empty()) return true;
  if (cv.pathOpen() || (cv.graphicsMode() == GM_ADVANCED && !(cv.worldTransform() == XFORM{}))) return false;
  TDIBSection& tg = cv.target();
  const TRect raster{0, 0, tg.width(), tg.height()};
  // the runs over the raster where the lines reach, and their bounds
  const TRect area = cappedLinesArea(marks, raster);
  if (area.isEmpty()) return true;
  TclipRuns runs;
  if (!clipRuns(cv, area, runs) || !runs.exact) return false;
  const TRect in = runsBounds(runs);
  if (in.left >= in.right) return true;
  // Only the pixels inside the clip's bounds are marked; the painter cuts each line to the
  // raster before stepping along it, and the last line over a pixel gives it its colour.
  thread_local std::vector<uint8_t> marked;
  const int w = in.width();
  marked.assign(static_cast<size_t>(w) * in.height(), 0);
  for (const ThatchMark& m : marks) {
    const uint8_t mark = m.second ? 2 : 1;
    thinLinePixels(m.a.x, m.a.y, m.b.x, m.b.y, true, raster, in,
                   [&](int x, int y) { marked[static_cast<size_t>(y - in.top) * w + (x - in.left)] = mark; });
  }
  const uint8_t colours[2][3] = {
      {static_cast<uint8_t>(GetBValue(first)), static_cast<uint8_t>(GetGValue(first)), static_cast<uint8_t>(GetRValue(first))},
      {static_cast<uint8_t>(GetBValue(second)), static_cast<uint8_t>(GetGValue(second)), static_cast<uint8_t>(GetRValue(second))}};
  for (int y = in.top; y < in.bottom; ++y) {
    uint8_t* row = tg.scanLine(y);
    const uint8_t* rowMarks = marked.data() + static_cast<size_t>(y - in.top) * w;
    for (int k = runs.begin(y); k < runs.end(y); k += 2)
      for (int x = runs.xs[k]; x < runs.xs[k + 1]; ++x)
        if (const uint8_t mk = rowMarks[x - in.left]) std::memcpy(row + 3 * x, colours[mk - 1], 3);
  }
  return true;
}

}  // namespace

void TfillDraw::hatch(TCanvas& cv, const TRect& box, const HatchLayout& layout) {
  const double p1 = layout.p1, p2 = layout.p2, P = layout.P, x0 = layout.x0, y0 = layout.y0, d = layout.d;
  const bool diagonal = layout.diagonal;
  int k = 0;
  // Runs of solid lines of one drawer go to the canvas together, its pen set once for the run;
  // each line is still drawn on its own, in the same order, so the pixels are those of one
  // call a line. Patterned lines, and lines with a back line, are drawn one by one. Solid
  // lines one pixel wide inside a clip are cut to it here and written into the raster.
  const int roadstatus = theStyleMan().roadstatus;
  TSimplelineDraw* runOf = nullptr;
  const ThatchListsHeld held;
  ThatchLists& lists = *held;
  std::vector<TPoint>& run = lists.run;
  std::vector<int>& counts = lists.counts;
  std::optional<ThatchRows> rows;
  bool rowsTried = false;
  TRect reach = box;   // where the lines reach: upright ones start on the pitch left of and above the box
  auto flush = [&]() {
    if (!runOf || counts.empty()) return;
    TSimplelineDraw& h = *runOf;
    h.fcanvas = &cv;
    cv.pen = TPen{};
    cv.pen.width = h.width;
    cv.pen.color = h.colour;
    if (h.width > 1) {
      cv.pen.cosmetic = false;
      cv.pen.endCap = TPenEnd::flat;
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = h.colour;
    }
    if (directHatch && h.width <= 1 && h.colour != clNone) {
      if (!rowsTried) {
        rowsTried = true;
        rows.emplace(cv, reach, lists.runs, lists.columns);
      }
      if (rows->ok()) {
        // one colour, opaque: the order of the lines within the run does not show
        size_t kept = 0;
        for (size_t i = 0; i < counts.size(); ++i)
          if (!rows->line(run[2 * i], run[2 * i + 1], h.colour, cv.pen.endCap != TPenEnd::flat)) {
            run[2 * kept] = run[2 * i];
            run[2 * kept + 1] = run[2 * i + 1];
            ++kept;
          }
        counts.resize(kept);
        run.resize(2 * kept);
        rows->lay();
      }
    }
    if (!counts.empty()) cv.polyPolyline(run.data(), counts.data(), static_cast<int>(counts.size()));
    run.clear();
    counts.clear();
  };
  auto isSolid = [&](const TSimplelineDraw& h) {
    return h.ftype != lineNone && h.ftype != lineDots &&
           (h.ftype == lineSolid || h.steps == 0 || !(h.patternRepeat > 0)) &&
           h.backcolour == -1 && roadstatus != 1;
  };
  auto solidThin = [&](const TSimplelineDraw& h) { return isSolid(h) && h.width <= 1 && h.colour != clNone; };
  // slanted hatches of solid one-pixel lines are gathered and laid together at the end
  const bool gather = directHatch && diagonal && solidThin(*hatch1) && (!hassecondhatch || solidThin(*hatch2));
  std::vector<ThatchMark>& marks = lists.marks;
  auto drawLine = [&](TSimplelineDraw& h, TPoint a, TPoint b) {
    const bool solid = isSolid(h);
    if (runOf != &h || !solid) flush();
    if (!solid) {
      runOf = nullptr;
      h.Draw(cv, {a, b});
      return;
    }
    runOf = &h;
    run.push_back(a);
    run.push_back(b);
    counts.push_back(2);
  };
  auto line = [&](double xa, double ya, double xb, double yb) {
    const bool second = k % 2 == 1 && hassecondhatch;
    const TPoint a{rnd(xa), rnd(ya)}, b{rnd(xb), rnd(yb)};
    if (gather) marks.push_back(ThatchMark{a, b, second});
    else drawLine(second ? *hatch2 : *hatch1, a, b);
  };
  // the gathered lines laid through the clip, or drawn one by one when the clip is not one
  // the runs follow; the canvas keeps the pen of the last line either way
  auto layGathered = [&]() {
    if (marks.empty()) return;
    if (!layMarks(cv, marks, hatch1->colour, hatch2->colour)) {
      for (const ThatchMark& m : marks) drawLine(m.second ? *hatch2 : *hatch1, m.a, m.b);
      flush();
      return;
    }
    cv.pen = TPen{};
    cv.pen.width = (marks.back().second ? hatch2 : hatch1)->width;
    cv.pen.color = (marks.back().second ? hatch2 : hatch1)->colour;
  };
  auto stepOf = [&]() { return (k % 2 == 0) ? p1 : p2; };
  const double cx = (box.left + box.right) / 2.0;
  if (diagonal) {
    if (filltype == fillLeftHatch || filltype == fillDiamondHatch) {
      k = 0;
      for (double x = x0, y = y0; x < cx;) {
        line(x - P, y - P, x + d + P, y + d + P);
        const double p = stepOf();
        x += p;
        y -= p;
        ++k;
      }
    }
    if (filltype == fillRightHatch || filltype == fillDiamondHatch) {
      k = 0;
      for (double x = x0, y = y0; x < cx;) {
        line(x - P, y + P, x + d + P, y - d - P);
        const double p = stepOf();
        x += p;
        y += p;
        ++k;
      }
    }
    flush();
    layGathered();
    return;
  }
  // with a view the box is already tied to the ground: starting from a multiple of the pitch
  // on the screen would tie the lines to the screen again
  const double xs = view ? box.left : std::trunc(box.left / P) * P;
  const double ys = view ? box.top : std::trunc(box.top / P) * P;
  const double shifted = filltype == fillOffsetHorizontalHatch ? std::max(hatch1->patternRepeat / 2, P / 2) : 0;
  reach.left = std::min(reach.left, static_cast<int>(std::floor(xs - shifted)) - 1);
  reach.top = std::min(reach.top, static_cast<int>(std::floor(ys)) - 1);
  if (filltype == fillVerticalHatch || filltype == fillCrossHatch) {
    k = 0;
    for (double x = xs; x <= box.right; ++k) {
      line(x, ys, x, box.bottom);
      x += stepOf();
    }
  }
  if (filltype == fillHorizontalHatch || filltype == fillCrossHatch || filltype == fillOffsetHorizontalHatch) {
    k = 0;
    for (double y = ys; y <= box.bottom; ++k) {
      double s = 0;
      if (filltype == fillOffsetHorizontalHatch && k % 2 == 1)
        s = hatch1->patternRepeat > 0 ? hatch1->patternRepeat / 2 : P / 2;
      line(xs - s, y, box.right, y);
      y += stepOf();
    }
  }
  flush();
}

void TfillDraw::makeTile(TsymbolDraw& sd, TDIBSection& tile, TshrunkTile& t) {
  TstyleMan& sm = theStyleMan();
  const bool same = t.side >= 0 && t.symbolType == sd.symbolType && t.setname == sd.setname && t.symb == sd.symb &&
                    t.colour == sd.colour && t.size == sd.size && t.rotation == sd.rotation && t.ghost == sm.ghost &&
                    t.ghostcolour == sm.ghostcolour && t.callback == static_cast<bool>(sm.onSymbolDraw);
  const int side = 2 * std::max(0, rnd(sd.size / 2));
  if (same && t.side == side) return;
  if (!same) {
    const double size = sd.size;
    tile.setSize(tileSide, tileSide);
    tile.fill(clWhite);
    sd.size = 210;
    sd.Draw(tile.canvas(), tileSide / 2, tileSide / 2);
    sd.size = size;
    t.symbolType = sd.symbolType;
    t.setname = sd.setname;
    t.symb = sd.symb;
    t.colour = sd.colour;
    t.size = sd.size;
    t.rotation = sd.rotation;
    t.ghost = sm.ghost;
    t.ghostcolour = sm.ghostcolour;
    t.callback = static_cast<bool>(sm.onSymbolDraw);
  }
  // each pixel of the placed square averages its block of the tile, white counting as the
  // ground under the symbol
  t.side = side;
  const size_t n = static_cast<size_t>(side) * side;
  t.count.assign(n, 0);
  t.covered.assign(n, 0);
  t.sum.assign(3 * n, 0);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int x0 = i * tileSide / side, x1 = std::max(x0 + 1, (i + 1) * tileSide / side);
      const int y0 = j * tileSide / side, y1 = std::max(y0 + 1, (j + 1) * tileSide / side);
      const size_t at = static_cast<size_t>(j) * side + i;
      uint32_t covered = 0, sum[3] = {0, 0, 0};
      for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* row = tile.scanLine(yy);
        for (int xx = x0; xx < x1; ++xx) {
          const uint8_t* q = row + 3 * xx;
          if (q[0] == 255 && q[1] == 255 && q[2] == 255) continue;
          ++covered;
          for (int c = 0; c < 3; ++c) sum[c] += q[c];
        }
      }
      t.count[at] = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
      t.covered[at] = covered;
      for (int c = 0; c < 3; ++c) t.sum[3 * at + c] = sum[c];
    }
  t.ground.resize(n);
  t.add.resize(3 * n);
  t.divide.resize(n);
  for (size_t at = 0; at < n; ++at) {
    const uint32_t count = t.count[at];
    t.ground[at] = count - t.covered[at];
    for (int c = 0; c < 3; ++c) t.add[3 * at + c] = t.sum[3 * at + c] + count / 2;
    t.divide[at] = TexactDivide(count);
  }
  // the plan: a pixel covered whole keeps nothing of its ground, so its bytes are fixed
  t.kind.assign(n, 0);
  t.whole.assign(3 * n, 0);
  t.from.assign(static_cast<size_t>(side), 0);
  t.to.assign(static_cast<size_t>(side), 0);
  for (int j = 0; j < side; ++j) {
    int first = side, last = -1;
    for (int i = 0; i < side; ++i) {
      const size_t at = static_cast<size_t>(j) * side + i;
      if (!t.covered[at]) continue;
      first = std::min(first, i);
      last = i;
      if (t.ground[at] == 0) {
        t.kind[at] = 1;
        for (int c = 0; c < 3; ++c) t.whole[3 * at + c] = static_cast<uint8_t>(t.divide[at](t.add[3 * at + c]));
      } else {
        t.kind[at] = 2;
      }
    }
    if (last >= first) {
      t.from[static_cast<size_t>(j)] = first;
      t.to[static_cast<size_t>(j)] = last + 1;
    }
  }
  // a few pixels covered in part are looked up rather than worked out; the tables stay small
  // enough to be kept near at hand
  constexpr size_t tabled = 64;
  t.slot.assign(n, 0);
  t.answers.clear();
  if (static_cast<size_t>(std::count(t.kind.begin(), t.kind.end(), uint8_t{2})) <= tabled)
    for (size_t at = 0; at < n; ++at) {
      if (t.kind[at] != 2) continue;
      t.kind[at] = 3;
      t.slot[at] = static_cast<uint16_t>(t.answers.size() / 768);
      for (int c = 0; c < 3; ++c)
        for (uint32_t q = 0; q < 256; ++q)
          t.answers.push_back(static_cast<uint8_t>(t.divide[at](q * t.ground[at] + t.add[3 * at + c])));
    }
}

namespace {

// Which pixels of the canvas a fill may write straight into its raster: those inside the
// raster and let through by the clip, read once as runs along the rows of the whole fill.
struct TpixelGate {
  TDIBSection* target = nullptr;
  TRect area;                 // where the clip was read: the fill's area near the raster
  bool clipped = false;
  TclipRuns runs;
  bool direct = true;         // the canvas has no world transform: pixels are device pixels
  TRect held{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};   // the bounds of the runs, when clipped

  // margin: how far beyond the raster a point may lie and still reach into it
  TpixelGate(TCanvas& cv, const TRect& want, int margin) : target(&cv.target()) {
    area = TRect{std::max(-margin, want.left), std::max(-margin, want.top),
                 std::min(target->width() + margin, want.right), std::min(target->height() + margin, want.bottom)};
    if (area.isEmpty()) area = TRect{0, 0, 0, 0};
    direct = cv.graphicsMode() != GM_ADVANCED || cv.worldTransform() == XFORM{};
    clipped = clipRuns(cv, area, runs);
    if (clipped && !runs.exact) {
      // a clip the canvas does not follow: its pixels as the painter lets them through
      std::vector<uint8_t> inside;
      clipMask(cv, area, inside);
      runs.xs.clear();
      for (int y = area.top; y < area.bottom; ++y) {
        runs.first[static_cast<size_t>(y - area.top)] = static_cast<int>(runs.xs.size());
        const uint8_t* row = inside.data() + static_cast<size_t>(y - area.top) * area.width();
        for (int x = 0; x < area.width();) {
          if (!row[x]) {
            ++x;
            continue;
          }
          const int from = x;
          while (x < area.width() && row[x]) ++x;
          runs.xs.push_back(area.left + from);
          runs.xs.push_back(area.left + x);
        }
      }
      runs.first.back() = static_cast<int>(runs.xs.size());
    }
    if (clipped) held = runsBounds(runs);
  }
  void unclip() { clipped = false; }
  // whether any pixel of the box may be let through: a box off the runs' bounds shows nothing
  bool meets(int left, int top, int right, int bottom) const {
    return !clipped || (left < held.right && right > held.left && top < held.bottom && bottom > held.top);
  }
  // let through by the clip
  bool visible(int x, int y) const {
    if (!clipped) return true;
    if (x < area.left || y < area.top || x >= area.right || y >= area.bottom) return false;
    for (int k = runs.begin(y); k < runs.end(y); k += 2)
      if (x < runs.xs[k]) return false;
      else if (x < runs.xs[k + 1]) return true;
    return false;
  }
  // a pixel that may be written
  bool open(int x, int y) const {
    return x >= 0 && y >= 0 && x < target->width() && y < target->height() && visible(x, y);
  }
  // each run [x0, x1) of the columns [from, to) of row y that may be written
  template <class Each>
  void eachOpenRun(int y, int from, int to, Each each) const {
    if (y < 0 || y >= target->height()) return;
    from = std::max(from, 0);
    to = std::min(to, target->width());
    if (from >= to) return;
    if (!clipped) return each(from, to);
    if (y < area.top || y >= area.bottom) return;
    for (int k = runs.begin(y); k < runs.end(y); k += 2) {
      const int x0 = std::max(from, runs.xs[k]), x1 = std::min(to, runs.xs[k + 1]);
      if (x0 < x1) each(x0, x1);
    }
  }
};

}  // namespace

namespace {
// A pixel under a partly covered part of a shrunk symbol: each channel weighed with the part's
// ground share and the covered pixels' sum, divided exactly by the part's count. The channels
// are read before any is written.
__attribute__((always_inline)) inline void weighGround(uint8_t* q, uint32_t ground, const uint32_t* add,
                                                       TfillDraw::TexactDivide divide) {
  const uint8_t v0 = static_cast<uint8_t>(divide(q[0] * ground + add[0]));
  const uint8_t v1 = static_cast<uint8_t>(divide(q[1] * ground + add[1]));
  const uint8_t v2 = static_cast<uint8_t>(divide(q[2] * ground + add[2]));
  q[0] = v0;
  q[1] = v1;
  q[2] = v2;
}
}  // namespace

void TfillDraw::lattice(TCanvas& cv, TRect box, double P, double p2) {
  // the program's random sequence seeded with 1: the same lattice on every draw
  setRandSeed(1);
  auto uniform = []() { return programRandom(); };
  const bool symbols = filltype == fillSymbols;
  if (symbols) {
    makeTile(*symbol1, *bm1, shrunk[0]);
    if (hassecondsymbol) makeTile(*symbol2, *bm2, shrunk[1]);
  } else {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = tinted(dotcolour, dottint);
  }
  const int grow = rnd(P);
  box = TRect{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
  // symbols reach half their size beyond their lattice point, dots their size
  int reach = 0;
  if (symbols) reach = std::max(shrunk[0].side, hassecondsymbol ? shrunk[1].side : 0) / 2 + 1;
  else reach = std::max(1, rnd((dotsizerandomness * 4 / 100 + 1) * dotsize)) + 1;
  TpixelGate gate(cv, TRect{box.left - reach, box.top - reach, box.right + reach, box.bottom + reach}, reach);
  TDIBSection& tg = cv.target();
  TDIBSection& under = *bm1a;
  auto drawSymbol = [&](const TshrunkTile& t, int x, int y) {
    const int n = t.side, s = n / 2;
    if (s <= 0) return;
    if (gate.direct && (x + s < 0 || y + s < 0 || x - s >= tg.width() || y - s >= tg.height())) return;
    if (gate.direct && plannedSymbols) {
      const int left = x - s, top = y - s;
      if (!gate.meets(left, top, left + n, top + n)) return;
      // locals, not the tile's vectors: every byte written may alias what they point to
      const uint8_t* const kinds = t.kind.data();
      const uint8_t* const wholes = t.whole.data();
      const uint8_t* const answers = t.answers.data();
      const uint16_t* const slots = t.slot.data();
      const uint32_t* const grounds = t.ground.data();
      const uint32_t* const adds = t.add.data();
      const TexactDivide* const divides = t.divide.data();
      const int* const from = t.from.data();
      const int* const to = t.to.data();
      const bool clipped = gate.clipped;
      const TRect area = gate.area;
      const int* const first = gate.runs.first.data();
      const int* const xs = gate.runs.xs.data();
      // the rows in the raster, and in the clip's area when clipped
      int j0 = std::max(0, -top), j1 = std::min(n, tg.height() - top);
      if (clipped) j0 = std::max(j0, area.top - top), j1 = std::min(j1, area.bottom - top);
      // the pixels [x0, x1) of row j: a pixel covered whole takes its bytes, one covered in
      // part weighs its ground against the sums
      auto lay = [&](uint8_t* r, size_t rowAt, int x0, int x1) __attribute__((always_inline)) {
        for (int sx = x0; sx < x1; ++sx) {
          const size_t at = rowAt + sx;
          const uint8_t kind = kinds[at];
          uint8_t* q = r + 3 * sx;
          if (kind == 3) {
            const uint8_t* answer = answers + static_cast<size_t>(slots[at]) * 768;
            const uint8_t v0 = answer[q[0]], v1 = answer[256 + q[1]], v2 = answer[512 + q[2]];
            q[0] = v0;
            q[1] = v1;
            q[2] = v2;
          } else if (kind == 1) {
            const uint8_t* w = wholes + 3 * at;
            q[0] = w[0];
            q[1] = w[1];
            q[2] = w[2];
          } else if (kind == 2) {
            weighGround(q, grounds[at], adds + 3 * at, divides[at]);
          }
        }
      };
      for (int j = j0; j < j1; ++j) {
        const int lo = std::max(left + from[j], 0), hi = std::min(left + to[j], tg.width());
        if (lo >= hi) continue;
        const int sy = top + j;
        uint8_t* const r = tg.scanLine(sy);
        const size_t rowAt = static_cast<size_t>(j) * n - left;
        if (!clipped) {
          lay(r, rowAt, lo, hi);
          continue;
        }
        for (int k = first[sy - area.top], e = first[sy - area.top + 1]; k < e; k += 2) {
          if (xs[k] >= hi) break;
          const int x0 = std::max(lo, xs[k]), x1 = std::min(hi, xs[k + 1]);
          if (x0 < x1) lay(r, rowAt, x0, x1);
        }
      }
      return;
    }
    if (gate.direct) {
      // a pixel the symbol does not reach keeps its ground as it is
      for (int j = 0; j < n; ++j) {
        const int sy = y - s + j;
        uint8_t* row = sy >= 0 && sy < tg.height() ? tg.scanLine(sy) : nullptr;
        const size_t rowAt = static_cast<size_t>(j) * n - (x - s);
        gate.eachOpenRun(sy, x - s, x - s + n, [&](int x0, int x1) {
          // locals, not the captures: every byte written may alias what a capture points to
          const uint32_t* const covered = t.covered.data();
          const uint32_t* const grounds = t.ground.data();
          const uint32_t* const adds = t.add.data();
          const TexactDivide* const divides = t.divide.data();
          uint8_t* const r = row;
          const size_t from = rowAt;
          for (int sx = x0; sx < x1; ++sx) {
            const size_t at = from + sx;
            if (!covered[at]) continue;
            weighGround(r + 3 * sx, grounds[at], adds + 3 * at, divides[at]);
          }
        });
      }
      return;
    }
    if (under.width() != n || under.height() != n) under.setSize(n, n);
    for (int j = 0; j < n; ++j) {
      uint8_t* out = under.scanLine(j);
      for (int i = 0; i < n; ++i) {
        const int sx = x - s + i, sy = y - s + j;
        const size_t at = static_cast<size_t>(j) * n + i;
        const uint32_t count = t.count[at], ground = count - t.covered[at];
        const uint8_t* q = sx >= 0 && sy >= 0 && sx < tg.width() && sy < tg.height() ? tg.scanLine(sy) + 3 * sx : nullptr;
        for (int c = 0; c < 3; ++c) {
          const uint32_t u = q ? q[c] : 255;
          out[3 * i + c] = static_cast<uint8_t>((u * ground + t.sum[3 * at + c] + count / 2) / count);
        }
      }
    }
    cv.draw(x - s, y - s, under);
  };
  auto drawDot = [&](int x, int y, int c) {
    if (!gate.direct) {
      if (c == 1) cv.setPixel(x, y, cv.brush.color);
      else cv.fillRect(TRect{x, y, x + c, y + c});
      return;
    }
    const TColor colour = cv.brush.color;
    if (colour == clNone) return;
    const uint8_t bgr[3] = {static_cast<uint8_t>((colour >> 16) & 255), static_cast<uint8_t>((colour >> 8) & 255),
                            static_cast<uint8_t>(colour & 255)};
    for (int yy = y; yy < y + c; ++yy)
      for (int xx = x; xx < x + c; ++xx)
        if (gate.open(xx, yy)) std::copy(bgr, bgr + 3, tg.scanLine(yy) + 3 * xx);
  };
  // with a view the box is already tied to the ground: rows started on multiples of the pitch
  // on the screen would move across the ground as the map pans
  const double xs = view ? box.left : std::trunc(box.left / P) * P;
  const double ys = view ? box.top : std::trunc(box.top / p2) * p2;
  struct Later {
    int x, y, which;
  };
  std::vector<Later> later;
  int row = 0;
  // A planned symbol laid straight into the raster shows nothing off the clip's bounds: such a
  // symbol is passed over here, and without jitter (which asks the generator nothing) so is a
  // whole row of them, as each sits on the row's one row of pixels.
  const bool passable = symbols && !symbolsspillout && gate.direct && plannedSymbols;
  const int most = std::max(shrunk[0].side, hassecondsymbol ? shrunk[1].side : 0) / 2;
  for (double y = ys; y <= box.bottom; y += p2, ++row) {
    if (passable && !(randomness > 0) && !gate.meets(INT32_MIN / 2, rnd(y) - most, INT32_MAX / 2, rnd(y) + most))
      continue;
    const double start = row % 2 == 0 ? xs : xs - P / 2;
    const double L = box.right - start;
    int index = 0;
    for (double v = 0; v < L; v += P, ++index) {
      double px = start + v, py = y;
      if (randomness > 0) {
        px += (uniform() - 0.5) * P * randomness / 100;
        py += (uniform() - 0.5) * P * randomness / 100;
      }
      const int x = rnd(px), yy = rnd(py);
      if (passable && !gate.meets(x - most, yy - most, x + most, yy + most)) continue;
      if (symbols) {
        const int which = ((row + index) % 2 == 1 && hassecondsymbol) ? 1 : 0;
        if (symbolsspillout) {
          if (gate.visible(x, yy)) later.push_back({x, yy, which});
        } else {
          drawSymbol(shrunk[which], x, yy);
        }
      } else {
        drawDot(x, yy, std::max(1, rnd((uniform() * dotsizerandomness * 4 / 100 + 1) * dotsize)));
      }
    }
  }
  if (!later.empty()) {
    cv.selectClipRect(nullptr);
    gate.unclip();
    for (const Later& l : later) drawSymbol(shrunk[l.which], l.x, l.y);
  }
}

namespace {

// The band as the levels take it: the closed rings (points, and the count of each ring), the
// widths with their greys, and whether the one-pixel ring goes over them.
struct LevelBand {
  const std::vector<TPoint>& closed;
  const std::vector<int>& closedCounts;
  const std::vector<int>& widths;
  const std::vector<TColor>& greys;
  bool thin;
};

// The perimeter's band blended straight from levels, without its picture: each pixel of the
// band picture (band, its canvas; R, where it stands on the canvas) is one of the widths'
// greys (level k + 1 for widths[k], as strokeBand gives them), the one-pixel ring's grey over
// them when thin (the last level, greys.back()), or nothing, all within the band picture's
// clip. The ring's pixels are stepped as its canvas would step them. false (nothing drawn)
// where the picture itself is needed: a canvas that does not draw device pixels, a ring the
// painter would lay, a clip the band's canvas does not follow.
bool perimeterFromLevels(TCanvas& cv, TCanvas& g, const TDIBSection& band, const TRect& R, const LevelBand& lb,
                         TColor colour, int opacity) {
  const std::vector<TPoint>& closed = lb.closed;
  const std::vector<int>& closedCounts = lb.closedCounts;
  const std::vector<int>& widths = lb.widths;
  const std::vector<TColor>& greys = lb.greys;
  const bool thin = lb.thin;
  if (cv.graphicsMode() == GM_ADVANCED && !(cv.worldTransform() == XFORM{})) return false;
  const size_t top = widths.size() + (thin ? 1 : 0);
  if (top > 255 || greys.size() < top) return false;
  const int w = R.width(), h = R.height();
  const TRect area{0, 0, w, h};
  thread_local TclipRuns runs;
  const bool clipped = clipRuns(g, area, runs);
  if (clipped && !runs.exact) return false;
  if (thin) {
    size_t from = 0;
    for (int n : closedCounts) {
      if (n >= 2 && !thinStrokeSteppedHere(closed.data() + from, n, band.width(), band.height(), clipped)) return false;
      from += static_cast<size_t>(n);
    }
  }
  thread_local std::vector<uint8_t> levels;
  if (!widths.empty() && !closedCounts.empty()) strokeBand(closed.data(), closed.size(), closedCounts, widths, area, levels);
  else levels.assign(static_cast<size_t>(w) * h, 0);
  uint8_t greyOf[256] = {};
  for (size_t k = 0; k < widths.size(); ++k) greyOf[k + 1] = static_cast<uint8_t>(GetBValue(greys[k]));
  if (thin) {
    // the ring in the canvas's default pen, one pixel wide with round ends, as strokeRings
    // draws it, over the band; the clip is kept to by both at their blend below
    const uint8_t ring = static_cast<uint8_t>(top);
    greyOf[ring] = static_cast<uint8_t>(GetBValue(greys.back()));
    uint8_t* const bytes = levels.data();
    size_t from = 0;
    for (int n : closedCounts) {
      if (n >= 2)
        thinPolylinePixels(closed.data() + from, n, TPen{}.endCap != TPenEnd::flat, band.width(), band.height(),
                           [=](int x, int y) __attribute__((always_inline)) {
                             // the band picture beyond the band's box is never read
                             if (x < w && y < h) bytes[static_cast<size_t>(y) * w + x] = ring;
                           });
      from += static_cast<size_t>(n);
    }
  }
  // what the clip keeps out is passed over
  return blender().TextureOfLevels(cv, levels.data(), w, greyOf, colour, opacity, R.left, R.top, w, h,
                                   clipped ? &runs : nullptr);
}

}  // namespace

void TfillDraw::DrawPerimeter(TCanvas& cv, const TRect& box) {
  DrawPerimeter(cv, {{box.left, box.top}, {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top},
                     {box.left, box.top}},
                {}, box);
}

void TfillDraw::DrawPerimeter(TCanvas& cv, const std::vector<TPoint>& points, const std::vector<int32_t>& parts,
                              const TRect& box) {
  if (edgewidth <= 0 || points.size() < 2) return;
  const TRect R{box.left - edgewidth, box.top - edgewidth, box.right + edgewidth, box.bottom + edgewidth};
  if (graybm->width() < R.width() || graybm->height() < R.height())
    graybm->setSize(std::max(graybm->width(), R.width()), std::max(graybm->height(), R.height()));
  // only the band's own box is cleared and read
  auto clearBand = [&]() {
    for (int y = 0; y < R.height(); ++y) std::memset(graybm->scanLine(y), 0, static_cast<size_t>(R.width()) * 3);
  };
  TCanvas& g = graybm->canvas();
  // the lists below are kept per thread: a map draws many perimeters, one after another
  thread_local std::vector<TPoint> closed, local;
  thread_local std::vector<int> counts, closedCounts, widths;
  thread_local std::vector<TColor> greys;
  counts.clear();
  if (parts.size() < 2) counts.push_back(static_cast<int>(points.size()));
  else counts.assign(parts.begin(), parts.end());
  // each ring closed, as it is stroked
  closed.clear();
  closedCounts.clear();
  size_t at = 0;
  for (int n : counts) {
    if (n <= 0 || at + n > points.size()) break;
    const size_t before = closed.size();
    closed.insert(closed.end(), points.begin() + at, points.begin() + at + n);
    if (!(points[at] == points[at + n - 1])) closed.push_back(points[at]);
    closedCounts.push_back(static_cast<int>(closed.size() - before));
    at += n;
  }
  // The band picture stands at R's corner on the canvas: the rings are drawn into it in the
  // canvas's own pixels, moved there by the transform, and the picture is clipped to their
  // path unless the band lies outside the outline (the caller keeps that band outside).
  tran->move(g, -R.left, -R.top, 0, 1);
  bool clippedToRings = false;
  if (!edgeOut) {
    g.beginPath();
    size_t from = 0;
    for (int n : counts) {
      if (n <= 0 || from + n > points.size()) break;
      g.polygon(points.data() + from, n);
      from += static_cast<size_t>(n);
    }
    g.endPath();
    clippedToRings = tran->clipToPath(g);
  }
  auto dropClipAndTransform = [&]() {
    if (clippedToRings) tran->unclip();
    tran->clear();
  };
  // the band worked out per pixel reads the rings in the picture's own pixels
  local.assign(closed.begin(), closed.end());
  for (TPoint& p : local) p = TPoint{p.x - R.left, p.y - R.top};
  auto strokeRings = [&](int width, TColor c) {
    g.pen = TPen{};
    g.pen.width = width;
    g.pen.color = c;
    size_t from = 0;
    for (int n : closedCounts) {
      g.polyline(closed.data() + from, n);
      from += static_cast<size_t>(n);
    }
  };
  // widest first, each narrower width over the wider ones
  widths.clear();
  greys.clear();
  if (edgegraded) {
    // the graded greys of the last width asked for, kept: the same band is drawn polygon
    // after polygon
    thread_local int gradedFor = 0;
    thread_local std::vector<TColor> graded;
    if (gradedFor != edgewidth) {
      graded.clear();
      for (int k = edgewidth; k >= 1; --k) graded.push_back(Tos::FadeColour(clWhite, clBlack, 100.0 * k / edgewidth));
      gradedFor = edgewidth;
    }
    for (int k = edgewidth; k >= 1; --k) widths.push_back(k);
    greys = graded;
  } else {
    widths.push_back(edgewidth);
    greys.push_back(clWhite);
  }
  if (!bandsByStrokes()) {
    // The widths of two pixels and more are worked out per pixel and written through the
    // clip; a one-pixel line is the painter's own stepping and is left to it.
    const bool thin = widths.back() == 1;
    if (thin) widths.pop_back();
    // a width in black leaves the band picture as it was
    size_t inked = 0;
    while (inked < widths.size() && greys[inked] == clBlack) ++inked;
    widths.erase(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(inked));
    greys.erase(greys.begin(), greys.begin() + static_cast<std::ptrdiff_t>(inked));
    const TRect area{0, 0, R.width(), R.height()};
    if (bandLevels && perimeterFromLevels(cv, g, *graybm, R, {local, closedCounts, widths, greys, thin}, edgecolour,
                                          edgeopacity)) {
      dropClipAndTransform();
      return;
    }
    clearBand();
    if (!widths.empty() && !closedCounts.empty()) {
      std::vector<uint8_t> band;
      strokeBand(local.data(), local.size(), closedCounts, widths, area, band);
      TclipRuns runs;
      const bool clipped = clipRuns(g, area, runs);
      // each width's grey as the three bytes written
      std::vector<std::array<uint8_t, 3>> greyBytes(greys.size());
      for (size_t k = 0; k < greys.size(); ++k)
        greyBytes[k] = {static_cast<uint8_t>(GetBValue(greys[k])), static_cast<uint8_t>(GetGValue(greys[k])),
                        static_cast<uint8_t>(GetRValue(greys[k]))};
      for (int y = 0; y < area.height(); ++y) {
        const uint8_t* l = band.data() + static_cast<size_t>(y) * area.width();
        uint8_t* row = graybm->scanLine(y);
        // most of a row is away from the outline: its band pixels are found sixteen at a time
        const std::array<uint8_t, 3>* const bytes = greyBytes.data();
        auto put = [&](int x0, int x1) {
          eachNonZeroByte(l, x0, x1, [&](int x) __attribute__((always_inline)) {
            std::memcpy(row + 3 * x, bytes[l[x] - 1].data(), 3);
          });
        };
        if (!clipped) put(0, area.width());
        else
          for (int k = runs.begin(y); k < runs.end(y); k += 2) put(runs.xs[k], runs.xs[k + 1]);
      }
    }
    if (thin) strokeRings(1, greys.back());
  } else {
    clearBand();
    for (size_t k = 0; k < widths.size(); ++k) strokeRings(widths[k], greys[k]);
  }
  dropClipAndTransform();
  blender().Texture(cv, *graybm, edgecolour, edgeopacity, R.left, R.top, R.width(), R.height());
}
