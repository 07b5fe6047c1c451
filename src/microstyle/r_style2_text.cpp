/*
 * Draws and measures captions, on one line, on several lines split at "|", or spread letter by
 * letter along a line or curve. LoadGobStyle fills fontData from an object first, because the
 * drawing and measuring read the justification, and some of them the font, from there. The plain
 * text calls go through doText, which draws or just measures and leaves the covered rectangle in
 * textExtenti; the bounds methods turn that back into world coordinates. Stretched text takes its
 * direction from the object's points and goes through stretch and drawChar instead. Turned text is
 * drawn by moving the canvas's origin with trans, and each move is paired with a clear.
 */
#include "microstyle/r_style2_text.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle_data.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Rounds to the nearest integer, with halves going to the even one in the default rounding mode:
// 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }


// The orientation stays 0 because turned text is turned by trans; an angle in the font as well
// would turn it twice.
void setFont(TCanvas& canvas, const std::string& fontName, bool bold, bool italic, int height, TColor colour) {
  canvas.font.name = fontName;
  canvas.font.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0);
  canvas.font.orientation = 0;
  canvas.font.height = fontman ? fontman->fontHeight(canvas, height) : -height;
  canvas.font.color = colour;
}

}  // namespace

// The private bitmap and view let text be measured without a window. The view holds plain pointers
// into the bitmap, so replacing refbm means setting both again.
TtextMan::TtextMan()
    : trans(std::make_unique<Ttrans>()),
      refbm(std::make_unique<TDIBSection>(100, 100)),
      vw(std::make_unique<Tview>()),
      captions(std::make_unique<TStringList>()),
      fontData(std::make_unique<r_fancyStyle::TFontData>()) {
  fontData->clear();
  vw->fbm = refbm.get();
  vw->canvas = &refbm->canvas();
}

TtextMan::~TtextMan() = default;

// An external style, when given, replaces the object's own codes rather than adding to them. The
// justifications come from the object's fields and must be set after the clearing, which would
// wipe them.
void TtextMan::LoadGobStyle(const Tgob& g, const Tpoints* externalStyle) {
  // the changed mark is set first so that the clearing always happens: values put into the
  // font part by assign or directly leave the mark unset, and would otherwise carry over to
  // the next object
  fontData->changed = true;
  fontData->clear();
  fontData->hJustify = g.fHjustify;
  fontData->vjustify = g.fVjustify;
  const Tpoints& codes = externalStyle ? *externalStyle : g.microstyle;
  for (const TPoint& p : codes) {
    // The range is tested on the last five digits, but the whole code is passed on: 207012 counts
    // as 7012 and reaches setProperty as 207012.
    const int32_t c = p.x % 100000;
    if (c >= 7000 && c <= 7999) fontData->setProperty(p.x, p.y);
  }
}

// Replaces textExtenti by the upright box around it once turned by theta (in radians) about its
// own centre and shifted by ax, ay. Each corner lies half a diagonal from the centre, at theta
// plus or minus the diagonal's angle. A box 40 wide and 20 high centred on the origin, turned a
// quarter and shifted to 100, 100, becomes 90 to 110 across and 80 to 120 down.
void TtextMan::rotatedExtent(int ax, int ay, double theta) {
  const TRect r = textExtenti;
  const double cx = (r.left + r.right) / 2.0 + ax, cy = (r.top + r.bottom) / 2.0 + ay;
  const double w = r.right - r.left, h = r.bottom - r.top;
  const double c = std::hypot(w, h) / 2, phi = std::atan2(h, w);
  const double alphas[4] = {theta + phi, theta + pi - phi, theta + pi + phi, theta - phi};
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  for (int k = 0; k < 4; ++k) {
    const int x = rnd(cx + c * std::cos(alphas[k])), y = rnd(cy - c * std::sin(alphas[k]));
    if (k == 0 || x < x1) x1 = x;
    if (k == 0 || x > x2) x2 = x;
    if (k == 0 || y < y1) y1 = y;
    if (k == 0 || y > y2) y2 = y;
  }
  textExtenti = TRect{x1, y1, x2, y2};
}

void TtextMan::DrawText(TCanvas& canvas, int x, int y, int height, TColor colour, int spacePercent, int outlinewidth,
                        double rotation, bool bold, bool italic, bool withHalo, const std::string& fontName,
                        const std::string& caption) {
  doText(canvas, x, y, {height, colour, spacePercent, outlinewidth, rotation, bold, italic, withHalo, fontName}, caption,
         true);
}

void TtextMan::MeasureText(TCanvas& canvas, int x, int y, int height, int spacePercent, double rotation, bool bold,
                           bool italic, const std::string& fontName, const std::string& caption) {
  // measuring still sets the canvas's font, in black
  doText(canvas, x, y, {height, 0, spacePercent, 0, rotation, bold, italic, false, fontName}, caption, false);
}

// Moves x, y from the anchor to the centre of the text, so that drawing, turning and extent all
// work from the centre. An empty caption or a height of 4 pixels or less returns early and leaves
// textExtenti as it was.
void TtextMan::doText(TCanvas& canvas, int x, int y, const TtextLook& look, const std::string& caption,
                      bool drawing) {
  if (caption.empty() || look.height <= 4) return;
  if (caption.find('|') != std::string::npos) {
    doLines(canvas, x, y, look, caption, drawing);
    return;
  }
  // the extra spacing is a share of the font height, so it is set after the height: set
  // before, it would follow the height of whatever text the canvas drew last
  setFont(canvas, look.fontName, look.bold, look.italic, look.height, look.colour);
  if (fontman) fontman->fontSpace(canvas, look.spacePercent);
  TfontMan::align(canvas, 0);
  // Measured after the font and spacing are set, since the width depends on both.
  const int w = canvas.textWidth(caption);
  const int hj = fontData->hJustify, vj = fontData->vjustify;
  double theta = 0;
  int ax = 0, ay = 0;
  const bool turned = look.rotation != 0;
  if (!turned) {
    if (hj == hjLeft) x += w / 2;
    else if (hj == hjRight) x -= w / 2;
    if (vj == vjTop) y += look.height / 2;
    else if (vj == vjBottom || vj == vjBaseline) y -= look.height / 2;
  } else {
    // The rotation runs anticlockwise in degrees, while screen y grows downwards, hence the
    // reversed angle. With a rotation of 90, a left-justified text 80 wide has hx 0 and hy -40, so
    // its centre lies 40 pixels above the anchor and the text reads upwards.
    theta = (360 - look.rotation) * pi / 180;
    const int hx = rnd(w / 2.0 * std::cos(theta)), hy = rnd(w / 2.0 * std::sin(theta));
    if (hj == hjLeft) x += hx, y += hy;
    else if (hj == hjRight) x -= hx, y -= hy;
    // The vertical shift follows the text's own up direction, at right angles to the shift along
    // its length.
    const int vx = rnd(look.height / 2.0 * std::sin(theta)), vy = rnd(look.height / 2.0 * std::cos(theta));
    if (vj == vjTop) x -= vx, y += vy;
    else if (vj == vjBottom || vj == vjBaseline) x += vx, y -= vy;
    if (drawing) trans->move(canvas, x, y, theta);
    ax = x, ay = y;
    // After the move the centre is the canvas's origin, so the text is laid out around 0, 0. The
    // real position stays in ax, ay for rotatedExtent.
    x = y = 0;
  }
  textExtenti = TRect{x - w / 2, y - look.height / 2, x + w / 2, y + look.height / 2};
  if (drawing && fontman) {
    const int left = x - w / 2, top = y - look.height / 2;
    if (look.outlinewidth <= 0) {
      fontman->TopTextOut(canvas, left, top, caption, look.withHalo ? clWhite : clNone);
    } else {
      // The halo is drawn first so that the outline lies on top of it, and the font colour is put
      // back afterwards.
      if (look.withHalo) {
        canvas.font.color = clWhite;
        fontman->TopTextOut(canvas, left, top, caption, clWhite);
        canvas.font.color = look.colour;
      }
      canvas.pen = TPen{};
      canvas.pen.color = look.colour;
      canvas.pen.width = look.outlinewidth;
      canvas.brush.style = TBrushStyle::bsClear;
      // Text drawn between beginPath and endPath is recorded as glyph outlines rather than
      // painted; strokePath then draws them with the pen.
      canvas.beginPath();
      fontman->TopTextOut(canvas, left, top, caption);
      canvas.endPath();
      canvas.strokePath();
      canvas.brush.style = TBrushStyle::bsSolid;
    }
  }
  // The extra spacing belongs to the canvas and would otherwise widen whatever is drawn on it
  // next.
  canvas.setTextCharacterExtra(0);
  if (turned) {
    if (drawing) trans->clear();
    rotatedExtent(ax, ay, theta);
  }
}

// Places the block as a whole vertically, but justifies each line separately against x. Lines are
// 1.2 heights apart.
void TtextMan::doLines(TCanvas& canvas, int x, int y, const TtextLook& look, const std::string& caption,
                       bool drawing) {
  // each "|" becomes a line break; a break at the very end starts no further line
  captions->setText(Tos::deBarText(caption));
  const int count = captions->count();
  if (count == 0 || look.height <= 4) return;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back((*captions)[i]);
  const double pitch = look.height * 1.2;
  // The last line adds its height without the gap below: three lines of height 20 have a pitch of
  // 24 and a block height of 68, with tops at -34, -10 and 14 around y 0.
  const int H = rnd((lines.size() - 1) * pitch + look.height);
  setFont(canvas, look.fontName, look.bold, look.italic, look.height, look.colour);
  if (fontman) fontman->fontSpace(canvas, look.spacePercent);   // after the height, as for one line
  const int hj = fontData->hJustify, vj = fontData->vjustify;
  // Stretched text is not laid out as a block. The spacing set just above must still be undone
  // before leaving, and textExtenti keeps its old value.
  if (hj == hjStretched) {
    canvas.setTextCharacterExtra(0);
    return;
  }
  std::vector<int> widths;
  int W = 0;
  for (const std::string& l : lines) {
    widths.push_back(canvas.textWidth(l));
    W = std::max(W, widths.back());
  }
  const bool turned = look.rotation != 0;
  double theta = 0;
  int ax = 0, ay = 0;
  if (turned) {
    theta = (360 - look.rotation) * pi / 180;
    const int vx = rnd(H / 2.0 * std::sin(theta)), vy = rnd(H / 2.0 * std::cos(theta));
    if (vj == vjTop) x -= vx, y += vy;
    else if (vj == vjBottom || vj == vjBaseline) x += vx, y -= vy;
    if (drawing) trans->move(canvas, x, y, theta);
    ax = x, ay = y;
    x = y = 0;
  } else {
    if (vj == vjTop) y += H / 2;
    else if (vj == vjBottom || vj == vjBaseline) y -= H / 2;
  }
  textExtenti = TRect{x - W / 2, y - H / 2, x + W / 2, y + H / 2};
  if (drawing && fontman) {
    // the lines' left ends are worked out here, so they are drawn left-aligned whatever the
    // canvas's alignment (the drawing keeps its horizontal part, and a centred canvas would
    // shift every line by half its width); the canvas's own alignment is put back after
    const int saved = TfontMan::align(canvas, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int top = rnd(y - H / 2 + i * pitch);
      const int left = hj == hjRight ? x - widths[i] : hj == hjCentre ? x - widths[i] / 2 : x;
      fontman->TopTextOut(canvas, left, top, lines[i], look.withHalo ? clWhite : clNone);
    }
    canvas.setTextAlign(saved);
  }
  canvas.setTextCharacterExtra(0);
  if (turned) {
    if (drawing) trans->clear();
    rotatedExtent(ax, ay, theta);
  }
}

// Enlarges the object's box to hold its text. Except for stretched text, the box is not reset
// here, so it must hold sensible bounds beforehand, as UpdateTextBounds ensures by calling
// updateBounds first.
void TtextMan::MeasureText(Tview& view, Tgob& g, int spacePercent, bool bold, bool italic, const std::string& fontName) {
  if (g.xy.empty() || g.xy[0].empty()) return;
  const Txyvalues& pts = g.xy[0];
  auto grow = [&g](double x, double y) {
    g.x1 = std::min(g.x1, x);
    g.y1 = std::min(g.y1, y);
    g.x2 = std::max(g.x2, x);
    g.y2 = std::max(g.y2, y);
  };
  if (g.fHjustify == hjStretched) {
    // the box becomes the points' bounds grown by the text height
    g.x1 = g.x2 = pts[0].x;
    g.y1 = g.y2 = pts[0].y;
    for (const xyrec& p : pts) {
      grow(p.x - g.textheight, p.y - g.textheight);
      grow(p.x + g.textheight, p.y + g.textheight);
    }
    return;
  }
  int xi = 0, yi = 0;
  view.screenXY(pts[0].x, pts[0].y, xi, yi);
  // With two points the line between them decides the rotation. This happens before the canvas is
  // checked, so the angle is updated even when nothing can be measured.
  if (pts.size() == 2) g.textrotation = std::atan2(pts[1].y - pts[0].y, pts[1].x - pts[0].x) * 180 / pi;
  if (!view.canvas || view.mp() <= 0) return;
  const int h = rnd(g.textheight / view.mp());
  // the extent starts at the anchor: a caption too small or empty to measure leaves the extent
  // as it was, and the box would otherwise grow to hold the last text measured elsewhere
  textExtenti = TRect{xi, yi, xi, yi};
  MeasureText(*view.canvas, xi, yi, h, spacePercent, g.textrotation, bold, italic, fontName, g.getcaption());
  double wx = 0, wy = 0;
  // Screen y grows downwards, so the left bottom and right top corners are the opposite world
  // corners; grow takes minima and maxima and does not depend on their order.
  view.worldXY(wx, wy, textExtenti.left, textExtenti.bottom);
  grow(wx, wy);
  view.worldXY(wx, wy, textExtenti.right, textExtenti.top);
  grow(wx, wy);
}

// The font and spacing come from fontData, so the object's style must have been loaded before.
void TtextMan::UpdateTextBounds(Tgob& g) {
  g.updateBounds();
  if (g.xy.empty() || g.xy[0].empty() || g.textheight <= 0) return;
  Txyvalues& pts = g.xy[0];
  vw->box = TRect{0, 0, 100, 100};
  vw->centrex = pts[0].x;
  vw->centrey = pts[0].y;
  // At this scale the text is 100 pixels high whatever its real size, so the result does not
  // depend on the zoom of any screen and small text is not lost to the height limit of doText. A
  // height of 2.5 gives 0.025 per pixel.
  vw->setmp(g.textheight / 100);
  // The added point stays in the object and gives the text's direction; it lies three text heights
  // away, along the rotation.
  if (pts.size() == 1) {
    const double a = g.textrotation * pi / 180, d = 3 * g.textheight;
    pts.push_back(xyrec{pts[0].x + d * std::cos(a), pts[0].y + d * std::sin(a)});
  }
  MeasureText(*vw, g, fontData->extraspace, fontData->bold, fontData->italic, fontData->font);
}

// Draws one letter with its left edge at the world point x, y, where h is in pixels and rotate in
// radians. The font must already be set on the canvas. Spaces are skipped here, but stretch still
// advances past them.
void TtextMan::drawChar(Tview& view, const std::string& ch, double x, double y, double h, double rotate) {
  if (ch == " " || ch.empty() || !view.canvas || !fontman) return;
  TCanvas& cv = *view.canvas;
  int xi = 0, yi = 0;
  view.screenXY(x, y, xi, yi);
  trans->move(cv, xi, yi, rotate);
  const int vj = fontData->vjustify;
  // For h 30 the top lies at -15 when centred, at -30 for bottom or baseline, and otherwise at 0,
  // so the letter hangs below the line.
  const int top = vj == vjCentre ? -rnd(h / 2) : (vj == vjBottom || vj == vjBaseline) ? -rnd(h) : 0;
  cv.setTextAlign(TA_LEFT | TA_TOP);
  if (fontData->outline && fontData->outlinewidth > 0) {
    if (fontData->halo) {
      cv.font.color = clWhite;
      fontman->TopTextOut(cv, 0, top, ch, clWhite);
      cv.font.color = fontData->colour;
    }
    cv.pen = TPen{};
    cv.pen.color = fontData->colour;
    // The outline width is a percentage of the letter height, at least one pixel: 4 at a height of
    // 50 gives 2.
    cv.pen.width = std::max(1, rnd(h * fontData->outlinewidth / 100));
    cv.beginPath();
    fontman->TopTextOut(cv, 0, top, ch);
    cv.endPath();
    cv.strokePath();
  } else {
    fontman->TopTextOut(cv, 0, top, ch, fontData->halo ? clWhite : clNone);
  }
  trans->clear();
}

// Spreads the caption over the length of the line or curve by putting an equal gap between
// letters. Widths are measured with the canvas's current font, so the caller sets it first;
// DrawCurvedText does not. A straight caption follows the first two points alone.
void TtextMan::stretch(Tview& view, Tgob& g, bool curved) {
  if (g.xy.empty() || g.xy[0].size() < 2 || !view.canvas || view.mp() <= 0) return;
  const Txyvalues& pts = g.xy[0];
  TCanvas& cv = *view.canvas;
  const std::vector<std::string> chars = utf8Characters(g.getcaption());
  if (chars.empty()) return;
  const double mpp = view.mp();
  const double h = g.textheight / mpp;
  const double w = cv.textWidth(g.getcaption()) * mpp;
  double d = 0;
  if (curved) {
    if (!sinuous) sinuous = std::make_unique<Tsinuous>();
    sinuous->setXY(pts);
    d = sinuous->total;
  } else {
    d = std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y);
  }
  // a line or curve of no length has no way to spread the letters along (a division by 0)
  if (!(d > 0)) return;
  // Five letters with a total width of 60 on a length of 100 get four gaps of 10, so the last one
  // ends at the line's end. A text wider than the line gives a negative gap and the letters close
  // up. A single letter has no gap to share out.
  const double gap = chars.size() > 1 ? (d - w) / (chars.size() - 1) : 0;
  // Negated because world y grows upwards and screen y downwards.
  const double angle = -std::atan2(pts[1].y - pts[0].y, pts[1].x - pts[0].x);
  double run = 0, x = pts[0].x, y = pts[0].y, u = 0;
  for (const std::string& ch : chars) {
    if (curved) {
      sinuous->getXY(x, y, u);
      // the curve's direction turns the glyph from the x axis as the straight case's angle does
      drawChar(view, ch, x, y, h, sinuous->getDirection(u));
    } else {
      drawChar(view, ch, x, y, h, angle);
    }
    run += cv.textWidth(ch) * mpp + gap;
    if (curved) {
      // The curve is addressed by the share of its length covered so far, from 0 at its start.
      u = run / d;
    } else {
      x = pts[0].x + (pts[1].x - pts[0].x) * run / d;
      y = pts[0].y + (pts[1].y - pts[0].y) * run / d;
    }
  }
}

void TtextMan::DrawStretchText(Tview& view, Tgob& g, TColor colour, const std::string& fontName) {
  // The direction comes from the points, so a rotation kept in the object would have no meaning.
  g.textrotation = 0;
  if (!view.canvas || view.mp() <= 0) return;
  TCanvas& cv = *view.canvas;
  TfontMan::align(cv, 0);
  setFont(cv, fontName, fontData->bold, fontData->italic, rnd(g.textheight / view.mp()), colour);
  // fewer than two points give no line to follow
  if (g.xy.empty() || g.xy[0].size() < 2) return;
  // Two points make a straight line, three or more a curve.
  stretch(view, g, g.xy[0].size() >= 3);
}

void TtextMan::DrawCurvedText(Tview& view, Tgob& g) { stretch(view, g, true); }

// Adapts the points after the object's justification has changed; oldJ is the value before the
// change. Text that is not stretched hangs on one anchor, with a second point just for direction,
// while stretched text fills the line between its points. A change among left, centre and right
// leaves two or more points as they are.
void TtextMan::checkTextJustify(int32_t oldJ, Tgob& g) {
  if (g.xy.empty() || g.xy[0].empty()) return;
  Txyvalues& pts = g.xy[0];
  const double d = 3 * g.textheight;
  double a = g.textrotation * pi / 180;
  if (pts.size() == 1) {
    pts.push_back(xyrec{pts[0].x + d * std::cos(a), pts[0].y + d * std::sin(a)});
    return;
  }
  if (g.fHjustify == oldJ) {
    if (g.fHjustify != hjStretched) pts.resize(1);
    return;
  }
  // The font is needed below to measure the caption, and the object's own style is used for it.
  LoadGobStyle(g, nullptr);
  if (oldJ == hjStretched) {
    // Copied because pts is replaced below. For a line from 0, 0 to 10, 0, left keeps the anchor
    // at 0, 0, right puts it at 10, 0 and centre at 5, 0, so the text stays where it was.
    const xyrec first = pts.front(), last = pts.back();
    a = std::atan2(last.y - first.y, last.x - first.x);
    g.textrotation = a * 180 / pi;
    xyrec anchor = first;
    if (g.fHjustify == hjRight) anchor = last;
    else if (g.fHjustify == hjCentre) anchor = xyrec{(first.x + last.x) / 2, (first.y + last.y) / 2};
    pts = {anchor, xyrec{anchor.x + d * std::cos(a), anchor.y + d * std::sin(a)}};
  } else if (g.fHjustify == hjStretched) {
    TCanvas& cv = refbm->canvas();
    setFont(cv, fontData->font, fontData->bold, fontData->italic, 100, 0);
    // The width at a height of 100 pixels is scaled to the real height: 250 pixels at a text
    // height of 2 give a length of 5.
    const double L = cv.textWidth(g.getcaption()) * g.textheight / 100;
    const xyrec p = pts[0];
    const double c = std::cos(a), s = std::sin(a);
    // The angle now lies in the two points; a was taken from the old rotation above, before this
    // clears it.
    g.textrotation = 0;
    // The line is laid so that the old anchor keeps its role: its start for left, its end for
    // right, its middle for centre.
    if (oldJ == hjLeft) pts = {p, xyrec{p.x + L * c, p.y + L * s}};
    else if (oldJ == hjRight) pts = {xyrec{p.x - L * c, p.y - L * s}, p};
    else if (oldJ == hjCentre) pts = {xyrec{p.x - L / 2 * c, p.y - L / 2 * s}, xyrec{p.x + L / 2 * c, p.y + L / 2 * s}};
    else pts.resize(2);
    g.fHjustify = hjStretched;
  }
}
