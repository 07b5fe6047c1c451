// Feature captions placed round an anchor, over panels with margins, shadows, translucency
// and call-outs, or carried by a symbol.
#include "styles/r_style_drawers.h"

#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "services/r_base_yo.h"
#include "styles/r_style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Places a caption round an anchor point and paints it: a symbol, or text with an optional panel,
// shadow and call-out behind it. Loading turns style data into drawing settings, and setting the
// caption decides between text and symbol alone. Placing then measures the text, grows the box by
// the panel's margins, shifts it to the chosen side of the anchor, has the panel painted and lays
// the text over its centre. The panel paints in a fixed order, because translucency works by
// saving the pixels beneath before anything is drawn and mixing them back afterwards. The text
// drawer borrows the caption's list of lines while placing goes on.
constexpr double pi = 3.14159265358979323846;
inline int rnd(double v) { return static_cast<int>(std::lrint(v)); }
// A colour of -1 passes through as it is, so that tinting cannot turn that marker into an ordinary
// colour.
TColor tinted(TColor colour, int32_t tint) { return colour == -1 ? -1 : Tos::FadeColour(clWhite, colour, tint); }

// The blender is made on first use and kept by the style manager, so panels share one.
Tblend& blender() {
  TstyleMan& sm = theStyleMan();
  if (!sm.blend) sm.blend = std::make_unique<Tblend>();
  return *sm.blend;
}

void copyFrom(const TDIBSection& src, const TRect& box, int dx, int dy, TDIBSection& dst) {
  dst.setSize(std::max(0, box.width()), std::max(0, box.height()));
  dst.fill(clWhite);
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x) {
      // The offset is subtracted, so a negative dx reads further right: with box.left 10 and dx
      // -5, column 0 takes source column 15. Pixels that fall outside the source keep the white
      // laid down above.
      const int sx = box.left + x - dx, sy = box.top + y - dy;
      if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height())
        std::copy_n(src.scanLine(sy) + 3 * sx, 3, dst.scanLine(y) + 3 * x);
    }
}

// the saved picture blended back over the box at the percentage
void blendBack(TDIBSection& target, const TDIBSection& saved, const TRect& box, double percent) {
  // At 30 percent, a painted value of 100 over a saved 200 becomes 100 + 100 * 0.3 = 130.
  const double f = percent / 100;
  for (int y = std::max(0, box.top); y < std::min(box.bottom, target.height()); ++y) {
    uint8_t* d = target.scanLine(y);
    // Rows and columns of the saved picture count from the box's corner, so the box must be the
    // one it was copied with. A box that starts above or left of the target still lines up, since
    // the loops skip the same part of both.
    const uint8_t* s = saved.scanLine(y - box.top);
    for (int x = std::max(0, box.left); x < std::min(box.right, target.width()); ++x)
      for (int c = 0; c < 3; ++c)
        d[3 * x + c] = static_cast<uint8_t>(
            std::clamp<long>(std::lrint(d[3 * x + c] + (s[3 * (x - box.left) + c] - d[3 * x + c]) * f), 0, 255));
  }
}

// the clip combined (RGN_DIFF, RGN_OR) with an axis-aligned square or a disc round a point
void combineClip(TCanvas& cv, TPoint at, int half, bool disc, int mode) {
  // The shape is recorded as a path and not painted; it serves just to change the clip.
  cv.beginPath();
  if (disc) cv.ellipse(at.x - half, at.y - half, at.x + half, at.y + half);
  else cv.rectangle(at.x - half, at.y - half, at.x + half, at.y + half);
  cv.endPath();
  cv.selectClipPath(mode);
}

// The region the rings fill together, framed inside its edge in a colour: a pixel of the
// region is framed when the pixel w to its left, right, top or bottom lies outside it.
void frameRegion(TCanvas& cv, const std::vector<std::vector<TPoint>>& rings, TColor colour, int w) {
  // The first ring must hold a point, since the bounds start from it.
  if (rings.empty() || w <= 0) return;
  TRect b{rings[0][0].x, rings[0][0].y, rings[0][0].x, rings[0][0].y};
  for (const auto& ring : rings)
    for (const TPoint& p : ring)
      b = TRect{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
  // One spare pixel is left on each side, and right and bottom are exclusive: points from 10 to 20
  // give 9 to 22, a mask 13 wide.
  b = TRect{b.left - 1, b.top - 1, b.right + 2, b.bottom + 2};
  TDIBSection mask;
  mask.setSize(b.width(), b.height());
  mask.fill(clWhite);
  TCanvas& mc = mask.canvas();
  mc.pen = TPen{};
  // With no pen, the mask holds the fills alone and an outline cannot widen the region.
  mc.pen.style = TPenStyle::psClear;
  mc.brush.style = TBrushStyle::bsSolid;
  mc.brush.color = clBlack;
  // Each ring is filled by a call of its own, so where two overlap the mask stays black; filled
  // together they could leave a hole there.
  for (const auto& ring : rings) {
    std::vector<TPoint> o(ring);
    for (TPoint& p : o) p = TPoint{p.x - b.left, p.y - b.top};
    mc.polygon(o.data(), static_cast<int>(o.size()));
  }
  // Positions off the mask count as outside the region, so a w larger than the spare border needs
  // no special care.
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && mask.pixel(x, y) == clBlack;
  };
  cv.pen = TPen{};
  cv.pen.style = TPenStyle::psClear;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = colour;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width();) {
      // In a tall region 10 pixels wide, columns 0 to 9, with w 2, columns 0, 1, 8 and 9 are
      // framed: column 1 looks left to -1, while column 2 finds 0 and 4 both inside.
      auto edge = [&](int c) { return in(c, y) && !(in(c - w, y) && in(c + w, y) && in(c, y - w) && in(c, y + w)); };
      if (!edge(x)) {
        ++x;
        continue;
      }
      // Neighbouring edge pixels are gathered into one rectangle a pixel high, which saves a fill
      // for each pixel.
      int end = x + 1;
      while (end < mask.width() && edge(end)) ++end;
      cv.fillRect(TRect{b.left + x, b.top + y, b.left + end, b.top + y + 1});
      x = end;
    }
  cv.pen = TPen{};
}

}  // namespace

// ---------------------------------------------------------------- panel

void TrectPanel::load(r_style::TpanelData* pd) {
  TstyleMan& sm = theStyleMan();
  colour = tinted(pd->colour, pd->tint);
  // A percentage: drawPanel fills nothing at 0 or below, mixes the backdrop in between 0 and 100,
  // and paints solid at 100.
  opacity = pd->opacity;
  backType = pd->backType;
  vmargin = sm.PixelWidth(pd->vmargin);
  hmargin = sm.PixelWidth(pd->hmargin);
  shadow = sm.PixelWidth(pd->shadow);
  line->load(pd->linedata.get());
}

// The clip holder, outline and stage live outside the try so that the handler can still reach
// them. A failure in drawPanel is reported and goes no further, so the caption's text is still
// drawn after it.
void TrectPanel::Draw(TCanvas& cv, const TRect& box, double r, const TPoint* tip) {
  auto tr = std::make_unique<Ttrans>();
  std::vector<TPoint> pts;
  std::string stage = "a1";
  try {
    drawPanel(cv, box, r, tip, *tr, pts, stage);
  } catch (...) {
    // the clip the call-out cut is put back before the user hears of it
    tr->unclip();
    YoNumbers("i_style.TcaptionDraw draw: " + stage, opacity, static_cast<double>(pts.size()), box.left, box.top,
              box.right, box.bottom);
  }
}

void TrectPanel::drawPanel(TCanvas& cv, const TRect& box, double r, const TPoint* tip, Ttrans& trans,
                           std::vector<TPoint>& pts, std::string& stage) {
  Ttrans* tr = &trans;
  // Repeated neighbours are dropped. With a corner radius of 0 the ten points of each corner
  // collapse into one, and the closing point disappears if it equals the last.
  auto add = [&](TPoint p) {
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  };
  if (backType == backRoundCornered) {
    // The radius is twice the horizontal margin, cut to half the height so that upper and lower
    // corners do not overlap: a margin of 8 on a box 20 high gives 16, reduced to 10.
    int q = rnd(2.0 * hmargin);
    while (q > (box.bottom - box.top) / 2) --q;
    add(TPoint{box.left + q, box.top});
    const struct {
      double from;
      int cx, cy;
    } corners[4] = {{0, box.right - q - 1, box.top + q},
                    {90, box.right - q - 1, box.bottom - q - 1},
                    {180, box.left + q, box.bottom - q - 1},
                    {270, box.left + q, box.top + q}};
    for (const auto& c : corners)
      for (int k = 0; k < 10; ++k) {
        // Angles run clockwise from straight up in steps of 10 degrees. Each corner stops at 80
        // degrees past its start, and the next corner's first point completes the quarter turn.
        const double a = (c.from + 10.0 * k) * pi / 180;
        add(TPoint{c.cx + rnd(q * std::sin(a)), c.cy - rnd(q * std::cos(a))});
      }
    add(pts.front());
  } else {
    pts = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}, {box.left, box.top}};
  }
  stage = "a2";
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  if (r != 0)
    for (TPoint& p : pts) {
      // The bearing is taken from straight down but laid out from straight up, so the outline is
      // mirrored top to bottom as well as turned by r radians. A rectangle is its own mirror
      // image, so just the order of its corners changes.
      const double d = std::hypot(p.x - cx, p.y - cy), b = std::atan2(p.x - cx, p.y - cy);
      p = TPoint{rnd(cx + d * std::sin(b + r)), rnd(cy - d * std::cos(b + r))};
    }
  TRect pb{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const TPoint& p : pts)
    pb = TRect{std::min(pb.left, p.x), std::min(pb.top, p.y), std::max(pb.right, p.x), std::max(pb.bottom, p.y)};
  const TPoint C{(pb.left + pb.right) / 2, (pb.top + pb.bottom) / 2};
  // The four extra pixels also decide whether a tip is far enough away to need a call-out.
  TRect E{pb.left - 4, pb.top - 4, pb.right + 4, pb.bottom + 4};
  bool tipCounts = false;
  // A tip at (0, 0) stands for none. For a panel spanning 100 to 200 across and 50 to 80 down, a
  // tip at (203, 60) lies within the widened extent and gets no call-out.
  if (tip && !(tip->x == 0 && tip->y == 0) && !E.contains(tip->x, tip->y)) {
    tipCounts = true;
    // The extent must take in the head round the tip, or a translucent bubble would not be mixed
    // back over its whole length.
    E = TRect{std::min(E.left, tip->x - tipsize), std::min(E.top, tip->y - tipsize),
              std::max(E.right, tip->x + tipsize), std::max(E.bottom, tip->y + tipsize)};
  }
  // only a positive offset is a shadow: a negative one would shrink the extent saved and put
  // back under a translucent panel, leaving a strip of it opaque
  if (shadow > 0) E = TRect{E.left, E.top, E.right + shadow, E.bottom + shadow};
  stage = "a3";
  TDIBSection& target = cv.target();
  const bool bubble = arrowType == tipBubble && tipCounts;
  Tpoints wedge;
  if (bubble) {
    // The wedge's base runs through the centre at right angles to the line to the tip, a ninth of
    // the distance to either side: a tip 90 pixels away gives a base 20 wide.
    const double dx = (C.x - tip->x) / 9.0, dy = (C.y - tip->y) / 9.0;
    wedge = {*tip, {rnd(C.x + dy), rnd(C.y - dx)}, {rnd(C.x - dy), rnd(C.y + dx)}, *tip};
  }
  // This copy must come before the shadow and the fill, as it is the backdrop blendBack restores.
  if (opacity > 0 && opacity < 100 && backType != backNone) copyFrom(target, E, 0, 0, *bm);
  // The offsets ox and oy give the canvas's origin in target coordinates: zero for the target
  // itself, the extent's corner for the shadow bitmap.
  auto fillShape = [&](TCanvas& c, int ox, int oy, TColor col) {
    c.pen = TPen{};
    c.pen.style = TPenStyle::psClear;
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = col;
    std::vector<TPoint> o(pts);
    for (TPoint& p : o) p = TPoint{p.x - ox, p.y - oy};
    c.polygon(o.data(), static_cast<int>(o.size()));
    if (bubble) {
      std::vector<TPoint> w(wedge);
      for (TPoint& p : w) p = TPoint{p.x - ox, p.y - oy};
      c.polygon(w.data(), static_cast<int>(w.size()));
    }
  };
  if (backType != backNone && opacity > 0) {
    if (shadow > 0) {
      if (!sbm) sbm = std::make_unique<TDIBSection>();
      // the canvas under the shifted extent, where the shadow goes: blended back there, all but
      // the panel's shape comes out as it was
      copyFrom(target, E, -shadow, -shadow, *sbm);
      // The shape is drawn unshifted here; laying the whole bitmap down at the extent's corner
      // plus the shadow is what moves it.
      fillShape(sbm->canvas(), E.left, E.top, clBlack);
      blender().PercentBlend(cv, *sbm, E.left + shadow, E.top + shadow, 40);
    }
    fillShape(cv, 0, 0, colour);
    cv.pen = TPen{};
    // An opacity of 70 puts back 30 percent of the saved picture. The extent covers the shadow
    // too, so the shadow fades along with the panel.
    if (opacity < 100) blendBack(target, *bm, E, 100 - opacity);
  }
  stage = "a6";
  if (bubble) {
    tr->saveclip(cv);
    // Under backNone the fill above was skipped, so at 100 this is what fills the bubble.
    if (opacity == 100) fillShape(cv, 0, 0, colour);
    // panel and wedge framed as one region, as wide as the strand
    frameRegion(cv, {pts, std::vector<TPoint>(wedge.begin(), wedge.end())}, line->colour, line->width);
    tr->unclip();
  } else if (arrowType != tipNone && tipCounts && !(tip->x == C.x && tip->y == C.y)) {
    std::vector<TPoint> path;
    double theta = 0;
    theStyleMan().ArrowPath(&cv, tipsize, C.x, C.y, tip->x, tip->y, arrowPath, r, pb, path, theta);
    tr->saveclip(cv);
    // the call-out starts at the panel's edge: the panel is cut out of the clip
    TRect all{-100000, -100000, 100000, 100000};
    std::vector<TPoint> clipPts{{all.left, all.top}, {all.right, all.top}, {all.right, all.bottom}, {all.left, all.bottom}};
    clipPts.insert(clipPts.end(), pts.begin(), pts.end());
    // The counts must match the order in clipPts: four points of the huge outer square, then the
    // panel's outline, which becomes the hole.
    const int counts[2] = {4, static_cast<int>(pts.size())};
    cv.selectClipPolygon(clipPts.data(), counts, 2, 1);
    switch (arrowType) {
      case tipSimple: line->Draw(cv, path); break;
      case tipSharpArrow: {
        // the line stops short of the tip by the square round it, where the head goes
        const int e = tipsize / 4;
        combineClip(cv, *tip, e, false, RGN_DIFF);
        line->Draw(cv, path);
        // The square is given back before the head is painted, since the head starts at the tip
        // and would lose its point.
        combineClip(cv, *tip, e, false, RGN_OR);
        // The head is 4e long and 2.4e wide at its back. With tipsize 40 and theta 0, e is 10, J
        // is 0 and K is 20, so the back corners lie 40 below the tip and 12 to either side.
        const double s = std::sin(-theta), c = std::cos(-theta), J = 2 * e * s, K = 2 * e * c;
        const Tpoints head{*tip, {rnd(tip->x + 2 * J - 0.6 * K), rnd(tip->y + 2 * K + 0.6 * J)},
                           {rnd(tip->x + 2 * J + 0.6 * K), rnd(tip->y + 2 * K - 0.6 * J)}};
        cv.pen = TPen{};
        cv.pen.style = TPenStyle::psClear;
        cv.brush.style = TBrushStyle::bsSolid;
        cv.brush.color = line->colour;
        cv.polygon(head.data(), 3);
        break;
      }
      case tipBlob: {
        line->Draw(cv, path);
        const int g = tipsize / 2;
        cv.pen = TPen{};
        cv.pen.style = TPenStyle::psClear;
        cv.brush.style = TBrushStyle::bsSolid;
        cv.brush.color = line->colour;
        os->Ellipse(cv, tip->x - g, tip->y - g, tip->x + g, tip->y + g);
        break;
      }
      case tipRing: {
        // the line stops at the disc round the tip, which the ring then circles
        const int g = tipsize / 2 + 1;
        combineClip(cv, *tip, g, true, RGN_DIFF);
        line->Draw(cv, path);
        combineClip(cv, *tip, g, true, RGN_OR);
        std::vector<TPoint> ring;
        // Thirteen points at 30 degree steps, the last repeating the first to close the ring.
        for (int k = 0; k <= 12; ++k)
          ring.push_back(TPoint{tip->x + rnd((g - 1) * std::sin(k * pi / 6)), tip->y - rnd((g - 1) * std::cos(k * pi / 6))});
        line->Draw(cv, ring);
        break;
      }
      default: break;   // tipArrow: the path is made but not drawn
    }
    tr->unclip();
  }
  // The outline comes after unclip, as the clip that keeps the call-out off the panel would also
  // cut away the inner part of the strand. A bubble already has its frame.
  if (backType != backNone && !bubble) line->Draw(cv, pts);
  stage = "z";
}

// ---------------------------------------------------------------- caption

void TcaptionDraw::setcaption(const std::string& s) {
  list->setText(s);
  // The text itself stays in the list either way; place looks at this flag to skip the text.
  justSymbol = s.empty() || s == "just_symbol";
}

std::string TcaptionDraw::getcaption() const { return list->text(); }

// Without data the parts go back to a centred horizontal caption with no symbol. Neither branch
// touches justSymbol, so setcaption may be called before or after.
void TcaptionDraw::load(r_style::TcaptionData* cd) {
  if (!cd) {
    location = labelHorizontal;
    text->clear();
    panel->clear();
    symbol->clear();
    symbol->symbolType = "none";
    arrow->clear();
    hjustify = vjustify = justifyCentre;
    return;
  }
  text->load(cd->font.get());
  panel->load(cd->panel.get());
  // Cleared first, so that a style without a symbol does not keep the one loaded before it.
  symbol->clear();
  symbol->symbolType = "none";
  if (cd->symbol && cd->symbol->symbolType != "none") symbol->load(cd->symbol.get());
  arrow->load(cd->arrow.get());
  location = cd->location;
  // Justification belongs to the font data, so cd->font must be present.
  hjustify = cd->font->hJustify;
  vjustify = cd->font->vjustify;
}

// When measuring, nothing is painted and the box alone is worked out. Captions without text return
// an empty rectangle, in both modes.
TRect TcaptionDraw::place(TCanvas& cv, TPoint anchor, TPoint tipAt, double r, double offsety, double offsetpercent,
                          bool measuring) {
  int x = anchor.x, y = anchor.y;
  const int tipx = tipAt.x, tipy = tipAt.y;
  TstyleMan& sm = theStyleMan();
  cv.setBkMode(TRANSPARENT);
  if (location == labelNone) return TRect{};
  if (justSymbol || symbol->symbolType == "split circle") {
    // This symbol shows a figure as its character: a pendingArea of 25000 becomes "2.50". The area
    // has to be set in the style manager beforehand, and the caption's first line is used as the
    // font name.
    if (symbol->symb && symbol->symb->uid == 20) {
      if (list->count() > 0) symbol->symb->fontname = (*list)[0];
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", sm.pendingArea / 10000);
      std::string hectares = buf;
      // a '.' whatever the user's language
      std::replace(hectares.begin(), hectares.end(), ',', '.');
      symbol->symb->ch = hectares;
    }
    if (!measuring && symbol->symbolType != "none") symbol->Draw(cv, x, y);
    return TRect{};
  }
  if (!measuring && symbol->symbolType != "none") {
    // The text moves below the symbol by a third of the font size, half the symbol and the text's
    // own reach above the anchor: sizes 12 and 20 with a top 9 above give 4 + 10 + 9 = 23.
    const TRect m = measure(cv, x, y, -1000, 0, 0, 0, 0);
    symbol->Draw(cv, x, y);
    // the font's size in whole points, as the font reports it
    y += rnd(fontSizeOf(cv.font) / 3.0 + symbol->size / 2) + (y - m.top);
  }
  // The list is lent, not handed over; both returns below set the pointer back to null.
  text->list = list.get();
  const int th = sm.PixelWidth(text->height);
  // This pass, with true as its last argument, is run for the extent read below; the drawing
  // passes give false.
  if (!text->Draw(cv, {{x, y}}, th, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, true)) {
    text->list = nullptr;
    return TRect{};
  }
  TRect box = text->fextent;
  if (panel->backType != backNone) {
    box = TRect{box.left - panel->hmargin, box.top - panel->vmargin, box.right + panel->hmargin,
                box.bottom + panel->vmargin + 1};
    text->effect = 0;
  }
  // The percentage is of the box's height with margins included: an offset of 3 and 50 percent of
  // a height of 20 give 13.
  const double h = offsety + offsetpercent * box.height() / 100;
  double step = 0;
  auto shift = [&](double dx, double dy) {
    step = dx != 0 ? dx : dy;
    box = TRect{box.left + rnd(dx), box.top + rnd(dy), box.right + rnd(dx), box.bottom + rnd(dy)};
  };
  try {
    switch (location) {
      case labelHorizontal:
        // Half the width brings the box's edge to the anchor, and h adds the gap: a width of 40
        // and h of 3 move it 23 to the right. The vertical tests are separate, so both shifts can
        // apply.
        if (hjustify == justifyLeft) shift(box.width() / 2.0 + h, 0);
        if (hjustify == justifyRight) shift(-(box.width() / 2.0 + h), 0);
        if (vjustify == justifyBottom) shift(0, -(box.height() / 2.0));
        if (vjustify == justifyTop) shift(0, box.height() / 2.0);
        break;
      // Above and below move by h alone, without adding half the box as left and right do; an
      // offsetpercent of 50 supplies that half.
      case labelAbove: shift(0, -h); break;
      case labelBelow: shift(0, h); break;
      case labelLeft: shift(-(box.width() / 2.0 + h), 0); break;
      case labelRight: shift(box.width() / 2.0 + h, 0); break;
      default: break;
    }
  } catch (...) {
    YoNumbers("a", step, std::sin(r), std::cos(r), h, box.height(), offsety);
  }
  if (!measuring) {
    // A tip x of -1000 means no tip, and neither does a tip on the text's own point call for an
    // arrow.
    const bool withTip = tipx != -1000 && !(tipx == x && tipy == y);
    const TPoint tip{tipx, tipy};
    panel->Draw(cv, box, r, withTip ? &tip : nullptr);
  }
  // The rectangle returned is the box before turning, whatever r is.
  const TRect result{box.left, box.top, box.right + 1, box.bottom + 1};
  // Text past a quarter turn is swung half a turn so that it does not read upside down: 2 radians
  // becomes about -1.14. The panel has already been drawn with the angle as given.
  if (std::fabs(r) > pi / 2) r -= pi;
  text->multiLineJustify = list->count() < 2 ? 0 : hjustify;
  if (!measuring) {
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    if (r != 0) {
      // The origin moves to the box's centre, which is why the text is then drawn at (0, 0).
      // Without the clear afterwards, later drawing would be turned as well.
      trans->move(cv, cx, cy, std::sin(r), std::cos(r));
      text->Draw(cv, {{0, 0}}, sm.PixelWidth(std::fabs(text->height)), 0, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
      trans->clear();
    } else {
      text->Draw(cv, {{cx, cy}}, th, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
    }
  }
  text->list = nullptr;
  return result;
}
