// Labels of drawing objects by their micro style: placement beside points, inside polygons
// and along lines, panels, circles and split circles, and arrows back to the object.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "platform/p_region.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

using namespace r_fancyStyle;

namespace {

constexpr double pi = 3.14159265358979323846;

// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// Only lines carry a placement mode. Other object types report 0, which switches off the rotation
// and offset branches that test it.
int32_t labelMode(const Tgob& g) { return g.fobtype == obLine ? g.symbolMultiply : 0; }

// Values from 10 to 20000 also hold a sideways offset, in hundredths of the font height counted
// from 10000: 10150 is one and a half heights to one side, 10000 is on the line itself.
bool alongMode(int32_t mode) { return mode == 3 || (mode >= 10 && mode <= 20000); }

// the turn of a label for a mode and the direction of its line
double modeRotation(int32_t mode, double dx, double dy) {
  // The result is in radians. Mode 2 stands across the line, the along modes follow it, and others
  // stay level. A text that would read upside down gets half a turn more, so a line at 135 degrees
  // gives 315, which reads like -45. getLabelXY later looks for that extra half turn.
  const double a = Ttrig::arcTan(dy, dx);
  double b = 0;
  if (mode == 2) b = Ttrig::inPi(a + pi / 2);
  else if (alongMode(mode)) b = Ttrig::inPi(a);
  else return 0;
  // never upside down
  return std::fabs(b) > pi / 2 ? b + pi : b;
}

// Even-odd test: each edge crossed to the right of the point flips the answer. j starts at the
// last point, so the closing edge is counted without repeating the first point. A level edge fails
// the first condition, which keeps the division away from zero. An empty polygon gives false.
bool insidePolygon(const std::vector<TPoint>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

}  // namespace

// Stores the line's midpoint as the seed even when the mode is 0 and no turn is needed. The return
// value is in radians, whereas getLabelXY keeps g.labelRotation in degrees.
double TmicroStyle::getLineLabelRotation(Tgob& g) {
  const int32_t mode = labelMode(g);
  lineLabelMode = mode;
  double x = 0, y = 0, dx = 1, dy = 0;
  lineman->LinePercentPoint(x, y, dx, dy, g.xy[0], 50);
  g.seedx = x;
  g.seedy = y;
  if (mode == 0) return 0;
  // For a line with a mode, tipx is a percentage along the line and not an arrow offset. The
  // direction is read at that place, since a bent line may run differently there than at its
  // middle.
  if (g.tipx != 50) lineman->LinePercentPoint(x, y, dx, dy, g.xy[0], g.tipx);
  return modeRotation(mode, dx, dy);
}

// Finds the label's anchor in world units as seed plus the object's own offset, then adds the
// symbol clearance and the style's offsets. fontHt is in pixels and is turned into world units
// with mpp. It also leaves lineLabelMode, lineX and lineY behind for DrawLabel, so it has to run
// before the arrow is worked out there.
void TmicroStyle::getLabelXY(Tview& view, Tgob& g, double& x, double& y, int lines, double fontHt) {
  const int32_t mode = labelMode(g);
  lineLabelMode = mode;
  lastFontHt = fontHt;
  const double mpp = view.mp();
  // A seed once found is reused. Labels with a mode are worked out again on each call, because
  // their offset and turn depend on the line and on the current scale.
  if (g.seedx == unsetSeed || mode != 0) {
    switch (g.fobtype) {
      case obPoint:
      case obText:
        g.seedx = g.xy[0][0].x;
        g.seedy = g.xy[0][0].y;
        break;
      case obLine: {
        double sx = 0, sy = 0, dx = 1, dy = 0;
        lineman->LinePercentPoint(sx, sy, dx, dy, g.xy[0], 50);
        g.seedx = sx;
        g.seedy = sy;
        if (mode != 0) {
          // The seed stays at the middle and the chosen place is kept as an offset from it. With
          // the middle at (100, 50) and the 20 percent point at (40, 50), labelx becomes -60, and
          // the sum at the end gives the point again.
          if (g.tipx != 50) {
            double px = 0, py = 0;
            lineman->LinePercentPoint(px, py, dx, dy, g.xy[0], g.tipx);
            g.labelx = px - sx;
            g.labely = py - sy;
          } else {
            g.labelx = g.labely = 0;
          }
          const double a = Ttrig::arcTan(dy, dx);
          const double b = modeRotation(mode, dx, dy);
          g.labelRotation = b * 180 / pi;
          g.fHjustify = hjCentre, g.fVjustify = vjCentre;
          if (mode >= 10 && mode <= 20000 && mode != 10000) {
            // Sideways distance in world units: mode 10150 with a 20 pixel font at 0.5 per pixel
            // gives 0.5 * 20 * 150 / 100 = 15. Modes below 10000 give a negative distance and so
            // the other side of the line.
            const double f = mpp * fontHt * (mode - 10000) / 100;
            const double len = std::hypot(dx, dy);
            double s = f / len;
            // The two angles differ only if modeRotation added the half turn. Flipping the sign
            // then keeps the offset on the same side of the text as read: with 15 as above, lines
            // running east and west both get their label 15 higher.
            if (std::fabs(Ttrig::inPi(a) - b) > 1e-9) s = -s;
            // This is the way back from the moved label to the line, the opposite of the shift
            // applied just below. DrawLabel uses it as the arrow.
            lineX = dy * s;
            lineY = -dx * s;
            g.labelx -= dy * s;
            g.labely += dx * s;
          }
        }
        break;
      }
      case obPolygon: {
        double sx = 0, sy = 0;
        if (lineman->seedPoint(sx, sy, g.xy)) {
          g.seedx = sx;
          g.seedy = sy;
        }
        break;
      }
      default: break;
    }
  }
  x = g.seedx + g.labelx;
  y = g.seedy + g.labely;
  // A label at a point goes below its symbol by half the symbol's height plus half an estimated
  // text height. With a 20 pixel symbol, a 10 pixel font, one line and 0.5 per pixel that is 5 +
  // 5.75 = 10.75 units down.
  if (g.fobtype == obPoint && fsd->symbolD->symbolType != symNone) {
    const double size = fsd->symbolD->size;
    double B = fsd->fmetres ? size / mpp : size * view.ppmm();
    // A symbol with a size counts as at least one pixel before magnification. The cap by maxheight
    // comes last, so a magnified symbol cannot push the label further than that limit.
    if (size > 0 && B < 1) B = 1;
    B *= view.magnify;
    if (fsymbols && fsymbols->maxheight > 0) B = std::min(B, static_cast<double>(fsymbols->maxheight));
    y -= B / 2 * mpp;
    y -= (fontHt + fontHt * lines * 1.3) * mpp / 2;
  }
  // Millimetres on paper become pixels through ppmm and world units through mpp: 2 mm at 4 pixels
  // per mm and 0.5 per pixel moves the label 4 units, times the magnification. Positive values go
  // up, and to the right for x.
  if (labelOffsetYmm != 0) y += labelOffsetYmm * view.ppmm() * mpp * view.magnify;
  if (labelOffsetXmm != 0) x += labelOffsetXmm * view.ppmm() * mpp * view.magnify;
}

bool TmicroStyle::DrawLabel(Tview& view, Tgob& g, const std::string& caption, const Tpoints* externalStyle, TRect& box) {
  // An empty caption draws nothing, but its position is still worked out so that the seed and
  // lastInx are up to date for the caller.
  if (caption.empty()) {
    double x = 0, y = 0;
    getLabelXY(view, g, x, y, 0, 0);
    int xi = 0, yi = 0;
    view.screenXY(x, y, xi, yi);
    lastInx = TPoint{xi, yi};
    box = TRect{0, 0, 0, 0};
    return false;
  }
  TStringList list;
  list.setText(Tos::deBarText(caption));
  std::vector<std::string> lines;
  for (int i = 0; i < list.count(); ++i) lines.push_back(list[i]);
  return DrawLabel(view, g, lines, externalStyle, box);
}

// Returns true once doDrawLabel has run, even if the label lay outside the view or had no width,
// so callers must look at box to know its extent. No text, a hidden font, a height under 2 pixels
// or an exception give false.
bool TmicroStyle::DrawLabel(Tview& view, Tgob& g, const std::vector<std::string>& lines, const Tpoints* externalStyle,
                            TRect& box) {
  box = TRect{0, 0, 0, 0};
  // 6 is also what a negative justification is turned into below. doDrawLabel replaces both values
  // with the ones really used, so 6 remains when the label never gets that far.
  g.transitoryHjustify = g.transitoryVjustify = 6;
  if (lines.empty()) return false;
  auto placeOnly = [&] {
    if (g.g) g.g->getseed(g);
    int xi = 0, yi = 0;
    view.screenXY(g.seedx, g.seedy, xi, yi);
    lastInx = TPoint{xi, yi};
    return false;
  };
  if (std::all_of(lines.begin(), lines.end(), [](const std::string& s) { return s.empty(); })) return placeOnly();
  int hj = g.fHjustify < 0 ? 6 : g.fHjustify, vj = g.fVjustify < 0 ? 6 : g.fVjustify;
  // An external style takes the place of the object's own codes entirely; the two are not merged.
  // The result is loaded into fsd, which is shared, so the caption data read below belongs to this
  // label only until the next load.
  const Tpoints& codes = externalStyle ? *externalStyle : g.microstyle;
  fsd->loadCaption(g.fobtype, [&] {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const TPoint& p : codes) v.emplace_back(p.x, p.y);
    return v;
  }());
  TcaptionData& cd = *fsd->captionD;
  TFontData& font = *cd.font;
  if (font.hidden) return placeOnly();
  const double mpp = view.mp();
  const double factor = g.labelFactor <= 0 ? 1 : g.labelFactor;
  // The height ends up in pixels either way. A style in metres follows the map scale through mpp,
  // while one in millimetres follows paper size and magnification: 2.5 mm at 4 pixels per mm is 10
  // pixels.
  double height = fsd->fmetres ? factor * font.height / mpp : font.height * view.ppmm() * factor * view.magnify;
  if (g.fobtype == obPoint && fsymbols) {
    // A scaling of 0 would bring the height to 0 and the label would be dropped by the size test
    // below.
    if (fsymbols->maxScaling == 0) fsymbols->maxScaling = 1;
    height *= fsymbols->maxScaling;
  }
  if (height < 2) return false;
  TDIBSection* bm = view.getbm();
  try {
    double x = 0, y = 0;
    getLabelXY(view, g, x, y, static_cast<int>(lines.size()), height);
    int xi = 0, yi = 0;
    view.screenXY(x, y, xi, yi);
    TCanvas& cv = bm->canvas();
    cv.font.name = font.font;
    cv.font.styles = (font.bold ? fsBold : 0) | (font.italic ? fsItalic : 0);
    TColor fc = font.colour;
    // Ghost drawing wins over fading. An intensity outside 1 to 99 leaves the style's colour as it
    // is.
    if (ghost) fc = RGB(192, 192, 192);
    else if (intensity >= 1 && intensity <= 99) fc = Tos::FadeColour(clWhite, fc, intensity);
    cv.font.color = fc;
    // Bit 1 of justifyFlags keeps the object's own horizontal justification and bit 2 its vertical
    // one. Without the bit the style decides.
    if (!(g.justifyFlags & 1)) hj = font.hJustify;
    if (!(g.justifyFlags & 2)) vj = font.vjustify;
    // The arrow of a point is taken anew from the final label position, so it leads back to the
    // point however far the label was moved.
    if (g.fobtype == obPoint) {
      g.tipx = g.xy[0][0].x - x;
      g.tipy = g.xy[0][0].y - y;
    }
    TarrowData& ar = *cd.arrow;
    if (ar.linewidth < 0.2) ar.linewidth = 0.2;
    int ax = 0, ay = 0;
    // The arrow is in pixels from the anchor, with y negated because screen y grows downwards: a
    // lineY of -15 at 0.5 per pixel becomes 30 pixels down. For the other line modes tipx is a
    // percentage, so it must not be used as a horizontal distance.
    if (lineLabelMode >= 10) {
      ax = rnd(lineX / mpp);
      ay = rnd(-lineY / mpp);
    } else {
      ax = lineLabelMode != 0 ? 0 : rnd(g.tipx / mpp);
      ay = rnd(-g.tipy / mpp);
    }
    const int type = g.tipType > 0 ? g.tipType : ar.tipType;
    // doDrawArrow reads this flag to swap in the default arrow style. It must be set before
    // doDrawLabel is called, and it is cleared afterwards so that other callers keep their own
    // arrow type.
    useDefaultArrow = type == tipNone;
    const double k = view.ppmm() * view.magnify;
    const int lw = type == tipListNone ? rnd(defaultArrowWidth * k) : rnd(ar.linewidth * k);
    const int size = type == tipListNone ? rnd(defaultArrowWidth * 8 * k) : rnd(ar.size * k);
    TpanelData& pd = *cd.panel;
    box = doDrawLabel(*bm, view.box,
                      {.xi = xi,
                       .yi = yi,
                       .fontHt = rnd(height),
                       .hJustify = hj,
                       .vJustify = vj,
                       .backOption = pd.backType,
                       .backColour = pd.colour,
                       .opacity = pd.opacity,
                       .shadow = rnd(pd.shadow * k),
                       .backMargin = pd.backMargin,
                       .arrowx = ax,
                       .arrowy = ay,
                       .arrowType = type,
                       .arrowColour = ar.colour,
                       .arrowSize = size,
                       .arrowLinewidth = lw,
                       .rotation = g.labelRotation * pi / 180},
                      lines, &g);
    useDefaultArrow = false;
    return true;
  } catch (const std::exception& e) {
    log(std::string("label ended: ") + e.what());
    return false;
  } catch (...) {
    return false;
  }
}

TRect TmicroStyle::DrawCircleLabel(Tview& view, Tgob& g, const std::string& caption, double fontHtmm, bool split) {
  capList->setText(caption.empty() ? std::string("?") : caption);
  if (fontHtmm < 1) fontHtmm = 2.5;
  if (g.labelFactor <= 0) g.labelFactor = 1;
  const double h = fontHtmm * view.ppmm() * view.magnify * g.labelFactor;
  double x = 0, y = 0;
  getLabelXY(view, g, x, y, 2, h);
  int xi = 0, yi = 0;
  view.screenXY(x, y, xi, yi);
  TDIBSection* bm = view.getbm();
  TCanvas& cv = bm->canvas();
  cv.font.name = os ? os->ffontname : std::string("Arial");
  cv.font.styles = 0;
  cv.font.color = clBlack;
  TarrowData& ar = *fsd->captionD->arrow;
  // Here a tipType of 0 counts as the object's own choice, unlike in DrawLabel, where only values
  // above 0 do.
  const int type = g.tipType >= 0 ? g.tipType : ar.tipType;
  const double k = view.ppmm() * view.magnify;
  const double mpp = view.mp();
  std::vector<std::string> lines;
  for (int i = 0; i < capList->count(); ++i) lines.push_back((*capList)[i]);
  return doDrawLabel(*bm, view.box,
                     {.xi = xi,
                      .yi = yi,
                      .fontHt = rnd(h),
                      .hJustify = g.fHjustify,
                      .vJustify = g.fVjustify,
                      .backOption = split ? panelSplitCircle : panelCircle,
                      .arrowx = rnd(g.tipx / mpp),
                      .arrowy = rnd(-g.tipy / mpp),
                      .arrowType = type,
                      .arrowSize = rnd(ar.size * k),
                      .arrowLinewidth = rnd(ar.linewidth * k)},
                     lines, &g);
}

// Works in pixels on its own copy of label. The order matters: measure, arrow, shadow and panel,
// outline, then text on top. The arrow and the panel fill use true screen positions, so they come
// before the canvas is turned. The returned box is the unturned one, and it is empty if there is
// no label or no text width.
TRect TmicroStyle::doDrawLabel(TDIBSection& bm, const TRect& clipBox, TlabelDrawing label,
                               const std::vector<std::string>& lines, Tgob* g) {
  lastInx = TPoint{label.xi, label.yi};
  TRect result{0, 0, 0, 0};
  if (g) {
    g->transitoryHjustify = static_cast<uint8_t>(label.hJustify);
    g->transitoryVjustify = static_cast<uint8_t>(label.vJustify);
  }
  if (label.backOption == panelNoLabel) return result;
  // With the tip on the anchor there is nowhere for a callout's wedge to point, so the label is
  // handled as one without an arrow.
  if (label.arrowType == tipGrocer && label.arrowx == 0 && label.arrowy == 0) label.arrowType = tipListNone;
  lastLabelCircle = label.backOption == panelCircle || label.backOption == panelSplitCircle;
  TCanvas& cv = bm.canvas();
  cv.pen = TPen{};
  cv.setTextAlign(TA_LEFT | TA_TOP);
  if (fontman) cv.font.height = fontman->fontHeight(cv, label.fontHt);
  int w = 0;
  for (const std::string& l : lines) w = std::max(w, l.empty() ? 0 : cv.textWidth(l));
  if (w == 0) return result;
  // Lines are 1.3 font heights apart, with no gap after the last: three lines at 20 pixels take 2
  // * 26 + 20 = 72.
  int h = rnd((lines.size() - 1) * label.fontHt * 1.3 + label.fontHt);
  int u = 0;
  if (label.backOption == panelPlain || label.backOption == panelBordered) {
    // The margin is a percentage of the font height, so 25 with a 20 pixel font adds 5 pixels on
    // each side.
    u = rnd(label.fontHt * label.backMargin / 100.0);
    w += 2 * u;
    h += 2 * u;
  }
  // A circle's size depends on the font alone, not on the text: its diameter is four font heights,
  // which matches the radius used further down.
  if (lastLabelCircle) w = h = 4 * label.fontHt;
  // The anchor is kept before justification moves label.xi and label.yi to the centre of the box.
  // The arrow tip, the turn and the circle's centre are all measured from it.
  const int inx = label.xi, iny = label.yi;
  if (!lastLabelCircle) {
    // A left-justified label begins at its anchor, so the centre moves right: anchor 100 and width
    // 60 give centre 130 and a box from 100 to 160.
    if (label.hJustify == hjLeft) label.xi += w / 2;
    else if (label.hJustify == hjRight) label.xi -= w / 2;
    if (label.vJustify == vjTop) label.yi += h / 2;
    else if (label.vJustify == vjBottom || label.vJustify == vjBaseline) label.yi -= h / 2;
  }
  TRect box{label.xi - w / 2, label.yi - h / 2, label.xi - w / 2 + w, label.yi - h / 2 + h};
  result = box;
  const bool meets = box.left < clipBox.right && box.right > clipBox.left && box.top < clipBox.bottom &&
                     box.bottom > clipBox.top;
  // Measuring ends here, with the box known and no pixel touched.
  if (measureOnly || !meets) return result;

  // the label's region: the box turned about the anchor, joined with a callout's wedge
  std::vector<TPoint> region;
  const bool turned = label.rotation != 0 || label.arrowType == tipGrocer;
  if (turned) {
    const TPoint corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    for (const TPoint& c : corners) {
      const double r = std::hypot(c.x - inx, c.y - iny);
      // The rotation is subtracted because screen y grows downwards. A corner 10 pixels right of
      // the anchor turned by a quarter lands 10 pixels above it, so positive turns go
      // anticlockwise.
      const double th = Ttrig::arcTan(c.y - iny, c.x - inx) - label.rotation;
      region.push_back(TPoint{rnd(inx + r * std::cos(th)), rnd(iny + r * std::sin(th))});
    }
  }
  std::vector<TPoint> wedge;
  if (label.arrowType == tipGrocer && !region.empty()) {
    const double cx = (region[0].x + region[2].x) / 2.0, cy = (region[0].y + region[2].y) / 2.0;
    const double tx = inx + label.arrowx, ty = iny + label.arrowy, dx = cx - tx, dy = cy - ty;
    const double d = std::hypot(dx, dy);
    const double r = std::trunc(std::min(box.right - box.left, box.bottom - box.top) / 2.0) - 1;
    // The wedge's base runs through the panel's centre, square to the line from the tip, and
    // reaches 0.8 * r to each side. For a 60 by 22 box r is 10 and the base is 16 wide, so it
    // starts well inside the panel.
    const double f = r / d * 0.8;
    wedge = {TPoint{rnd(tx), rnd(ty)}, TPoint{rnd(cx - f * dy), rnd(cy + f * dx)}, TPoint{rnd(cx + f * dy), rnd(cy - f * dx)}};
  }
  auto inLabel = [&](int x, int y) {
    if (region.empty()) return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    // Pixels are tested at their centres, which avoids doubtful cases where a polygon corner lies
    // on whole coordinates.
    return insidePolygon(region, x + 0.5, y + 0.5) || (!wedge.empty() && insidePolygon(wedge, x + 0.5, y + 0.5));
  };
  TRect work = box;
  if (!region.empty()) {
    std::vector<TPoint> all = region;
    all.insert(all.end(), wedge.begin(), wedge.end());
    work = TRect{all[0].x, all[0].y, all[0].x, all[0].y};
    for (const TPoint& p : all) {
      work.left = std::min(work.left, p.x);
      work.top = std::min(work.top, p.y);
      work.right = std::max(work.right, p.x + 1);
      work.bottom = std::max(work.bottom, p.y + 1);
    }
  }
  if ((label.arrowx != 0 || label.arrowy != 0) && label.arrowType != tipGrocer && label.arrowType != tipListNone) {
    std::vector<TPoint> exclude;
    // A circle is not cut out of the arrow's clip. The line starts at its centre and the circle's
    // fill is laid over it afterwards.
    if (!lastLabelCircle) exclude = region.empty() ? std::vector<TPoint>{{box.left, box.top}, {box.right, box.top},
                                                                         {box.right, box.bottom}, {box.left, box.bottom}}
                                                   : region;
    doDrawArrow(bm, (box.left + box.right) / 2, (box.top + box.bottom) / 2, inx + label.arrowx, iny + label.arrowy,
                label.arrowType, label.arrowColour, label.arrowSize, label.arrowLinewidth,
                exclude.empty() ? nullptr : &exclude);
  }
  // The fills below write straight into the bitmap's rows, so this limit must hold the bitmap's
  // own bounds as well as the clip box.
  const TRect limit{std::max(clipBox.left, 0), std::max(clipBox.top, 0), std::min(clipBox.right, bm.width()),
                    std::min(clipBox.bottom, bm.height())};
  const int radius = 2 * label.fontHt;
  if (label.backOption == panelPlain || label.backOption == panelBordered || lastLabelCircle) {
    if (label.shadow > 0 && !lastLabelCircle)
      for (int y = work.top + label.shadow; y < work.bottom + label.shadow; ++y)
        for (int x = work.left + label.shadow; x < work.right + label.shadow; ++x) {
          if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom) continue;
          // Pixels under the label itself are not darkened, otherwise the shadow would show
          // through a panel that is not fully opaque.
          if (!inLabel(x - label.shadow, y - label.shadow) || inLabel(x, y)) continue;
          uint8_t* p = bm.scanLine(y) + 3 * x;
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rnd(p[c] / 2.0));
        }
    // Blue, green, red is the order of the bytes in a bitmap row, three to a pixel.
    const int b[3] = {static_cast<int>(GetBValue(label.backColour)), static_cast<int>(GetGValue(label.backColour)),
                      static_cast<int>(GetRValue(label.backColour))};
    for (int y = std::max(work.top, limit.top); y < std::min(work.bottom, limit.bottom); ++y)
      for (int x = std::max(work.left, limit.left); x < std::min(work.right, limit.right); ++x) {
        if (!inLabel(x, y)) continue;
        if (lastLabelCircle && (x - inx) * (x - inx) + (y - iny) * (y - iny) > radius * radius) continue;
        uint8_t* p = bm.scanLine(y) + 3 * x;
        // Opacity is a percentage: 200 under a panel value of 100 at 25 becomes 175, 0 leaves the
        // picture alone and 100 replaces it.
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<uint8_t>(std::lrint(p[c] + (b[c] - p[c]) * label.opacity / 100.0));
      }
  }
  cv.pen.width = std::max(1, rnd(label.fontHt / 10.0));
  // Moves the origin to the anchor and turns the canvas there, so every coordinate used afterwards
  // has to be relative to the anchor. It may run only once per label, and trans->clear at the end
  // undoes it.
  auto turn = [&] {
    trans->move(cv, inx, iny, -label.rotation);
    label.xi -= inx;
    label.yi -= iny;
    box = TRect{box.left - inx, box.top - iny, box.right - inx, box.bottom - iny};
  };
  // a callout's outline follows its panel and wedge as they lie on the screen, so the
  // canvas turns only after it is drawn
  const bool calloutOutline = label.backOption == panelBordered && label.arrowType == tipGrocer && !region.empty();
  if (label.rotation != 0 && !calloutOutline) turn();
  if (label.backOption == panelBordered) {
    cv.brush.style = TBrushStyle::bsClear;
    cv.pen.color = cv.font.color;
    if (calloutOutline) {
      Tregion panel;
      for (int y = work.top; y < work.bottom; ++y)
        for (int x = work.left; x < work.right; ++x) {
          if (!inLabel(x, y)) continue;
          // Each run of covered pixels in a row becomes a rectangle one pixel high. Together they
          // form the region whose outline is traced.
          const int from = x;
          while (x < work.right && inLabel(x, y)) ++x;
          panel.rects.push_back(TRect{from, y, x, y + 1});
        }
      if (!panel.rects.empty()) {
        panel.box = panel.rects.front();
        for (const TRect& r : panel.rects)
          panel.box = TRect{std::min(panel.box.left, r.left), std::min(panel.box.top, r.top),
                            std::max(panel.box.right, r.right), std::max(panel.box.bottom, r.bottom)};
        if (!rm) rm = std::make_unique<TrgnMake>();
        TpolyPoints outlines;
        if (rm->RgnToXY(&panel, outlines) && !outlines.empty() && outlines[0].size() >= 2)
          cv.polyline(outlines[0].data(), static_cast<int>(outlines[0].size()));
      }
      if (label.rotation != 0) turn();
    } else {
      cv.rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
    }
  } else if (lastLabelCircle) {
    cv.brush.style = TBrushStyle::bsClear;
    cv.pen.color = cv.font.color;
    cv.pen.width = std::max(1, label.arrowLinewidth);
    cv.ellipse(box.left, box.top, box.right + 1, box.bottom + 1);
    if (label.backOption == panelSplitCircle) {
      cv.moveTo(box.left, label.yi);
      cv.lineTo(box.right + 1, label.yi);
    }
  }
  // Takes the panel's margin out again, so that h is the height of the text alone when the first
  // line is placed.
  h -= 2 * u;
  const std::string first = lines.empty() ? std::string() : lines.front();
  if (label.backOption == panelCircle) {
    cv.setTextAlign(TA_CENTER | TA_TOP);
    cv.font.styles = fsBold;
    if (fontman) fontman->VCentredText(cv, label.xi, label.yi, first);
  } else if (label.backOption == panelSplitCircle) {
    const int t = label.fontHt / 3;
    cv.font.styles = fsBold;
    cv.setTextAlign(TA_CENTER | TA_BASELINE);
    const int bk = cv.bkMode();
    cv.setBkMode(TRANSPARENT);
    // the first line shrinks until the top-left corner of its extent lies inside the circle
    const int U = cv.font.height;
    const TSize ext = cv.textExtent(first);
    const double d = std::hypot(ext.cx / 2.0, t + cv.textMetrics().ascent);
    // The height is scaled by radius over corner distance, less one pixel: radius 40, height 20
    // and distance 50 give 16 - 1 = 15.
    if (d >= radius) cv.font.height = -static_cast<int>(std::trunc(radius * std::abs(U) / d - 1));
    cv.textOut(label.xi, label.yi - t, first);
    cv.font.height = U;
    // The lower half shows the object's area divided by 10000, in two parts so that the decimals
    // can be smaller. An area of 120700 gives "12" and ".07"; without an object it is "0" and
    // ".00".
    const double ha = g ? g->getarea() / 10000 : 0;
    long long whole = static_cast<long long>(std::trunc(ha));
    int frac = rnd((ha - static_cast<double>(whole)) * 100);
    lastCircleWhole = std::to_string(whole);
    lastCircleFraction = std::string(".") + (frac < 10 ? "0" : "") + std::to_string(frac);
    cv.font.styles = 0;
    cv.setTextAlign(TA_LEFT | TA_TOP);
    cv.font.height = rnd(0.8 * U);
    // Each part is measured at the height it will be drawn with, 0.8 and 0.6 of the full one,
    // because the pair is centred by their joint width.
    const int w1 = cv.textWidth(lastCircleWhole);
    cv.font.height = rnd(0.6 * U);
    const int w2 = cv.textWidth(lastCircleFraction);
    const int x1 = label.xi + label.fontHt / 5 - (w1 + w2) / 2;
    cv.font.height = rnd(0.8 * U);
    cv.textOut(x1, label.yi + t, lastCircleWhole);
    cv.font.height = rnd(0.6 * U);
    cv.textOut(x1 + w1, label.yi + t, lastCircleFraction);
    cv.font.height = U;
    cv.setBkMode(bk);
  } else {
    // label.yi goes from the centre of the block to the top of its first line.
    label.yi -= h / 2;
    const int step = rnd(label.fontHt * 1.3);
    int H = 0;
    // Half the widest line gives the block's edges around the centre. Left-justified lines start
    // at the left edge, right-justified ones end at the right edge, and others are centred one by
    // one.
    for (const std::string& l : lines) H = std::max(H, cv.textWidth(l) / 2);
    for (const std::string& l : lines) {
      if (!l.empty() && fontman) {
        const int lw = cv.textWidth(l);
        const int left =
            label.hJustify == hjLeft ? label.xi - H : label.hJustify == hjRight ? label.xi + H - lw : label.xi - lw / 2;
        if (label.backOption == panelHalo) fontman->TopTextOut(cv, left, label.yi, l, label.backColour, label.fontHt / 3);
        else fontman->TopTextOut(cv, left, label.yi, l);
      }
      // Empty lines move on too, so a blank line in a caption keeps its space.
      label.yi += step;
    }
  }
  if (label.rotation != 0) trans->clear();
  cv.font.styles = 0;
  cv.font.color = clBlack;
  if (os) {
    cv.font.setSize(os->fontsize());
    if (!os->fontname().empty()) cv.font.name = os->fontname();
  }
  return result;
}

void TmicroStyle::doDrawArrow(TDIBSection& bm, int x, int y, int tipx, int tipy, int arrowType, TColor arrowColour,
                              int arrowSize, int arrowLinewidth, const std::vector<TPoint>* exclude) {
  // The default style can itself be tipListNone, and the arrow is then a plain line.
  if (arrowType == tipListNone || (useDefaultArrow && defaultArrowStyle != tipListNone)) arrowType = defaultArrowStyle;
  TCanvas& cv = bm.canvas();
  // the label's region is taken out of the clip, so neither the line nor a head crosses the text
  int saved = 0;
  if (exclude && exclude->size() >= 3) {
    saved = cv.saveDC();
    const int n = static_cast<int>(exclude->size());
    ExtSelectClipRgn(cv, TRgn::fromPolygons(exclude->data(), &n, 1, ALTERNATE), RGN_DIFF);
  }
  const TColor brush = cv.brush.color;
  cv.pen = TPen{};
  cv.pen.color = arrowColour;
  cv.pen.width = std::max(1, arrowLinewidth);
  const double d = std::hypot(tipx - x, tipy - y);
  if (arrowType == tipSimple || arrowType == tipListNone) {
    cv.moveTo(x, y);
    cv.lineTo(tipx, tipy);
  } else {
    // The line stops half a head's length before the tip, so it does not show inside a ring or
    // blunt a point: a head of 20 on a line of 100 gives u = 0.1, which is 10 pixels short.
    const double u = arrowSize / (2 * d);
    cv.moveTo(x, y);
    cv.lineTo(rnd(tipx + (x - tipx) * u), rnd(tipy + (y - tipy) * u));
    // A ring is drawn with the line's own width, while filled heads get a thin edge so that they
    // do not grow beyond their size.
    if (arrowType != tipRing) cv.pen.width = 1;
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = arrowColour;
    const int r = rnd(arrowSize / 2.0);
    if (arrowType == tipArrow || arrowType == tipSharpArrow) {
      // Half the width of the head: 30 pixels long gives 10 for the plain arrow and 6 for the
      // sharp one. The third point of the polygon lies only 0.7 of the length back, which notches
      // the rear.
      const int k = rnd(arrowSize / (arrowType == tipArrow ? 3.0 : 5.0));
      // a frame at the tip whose negative y axis points back along the line
      const double vy_x = (tipx - x) / d, vy_y = (tipy - y) / d, vx_x = -vy_y, vx_y = vy_x;
      auto at = [&](double a, double b) { return TPoint{rnd(tipx + a * vx_x + b * vy_x), rnd(tipy + a * vx_y + b * vy_y)}; };
      const Tpoints head{at(0, 0), at(-k, -arrowSize), at(0, -rnd(0.7 * arrowSize)), at(k, -arrowSize)};
      cv.polygon(head.data(), static_cast<int>(head.size()));
    } else if (arrowType == tipBlob) {
      cv.ellipse(tipx - r, tipy - r, tipx + r + 1, tipy + r + 1);
    } else if (arrowType == tipRing) {
      cv.brush.style = TBrushStyle::bsClear;
      cv.ellipse(tipx - r, tipy - r, tipx + r + 1, tipy + r + 1);
    }
  }
  // The brush's colour is put back. Putting a colour on a clear brush makes it solid where
  // these drawers were first written; this canvas keeps colour and style apart, so the style
  // is put back to solid with it: an open ring's clear brush must not leave the next fill on
  // this canvas hollow.
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = brush;
  cv.pen.width = 1;
  if (saved) {
    // the clip as it was; the tools stay as the arrow left them
    const TPen pen = cv.pen;
    const TBrush keep = cv.brush;
    cv.restoreDC(saved);
    cv.pen = pen;
    cv.brush = keep;
  }
}
