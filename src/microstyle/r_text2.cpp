/*
 * Draws text on a canvas in three ways: characters spread along a line, arc or curve, one caption
 * at an anchor with any turn, and a block of lines or a round badge with a background. Map metres
 * become pixels through the view's mp and ppmm, and the shared font manager from fm() turns a
 * wanted height into a font. TsimpleText keeps its font between draws and rebuilds it after a
 * setter has run; for stretched text it lends its face, style and colour to the canvas and hands
 * the points to TstretchText. TsimpleCaption paints its background before its text and uses a
 * scratch bitmap where it needs opacity or a transparent colour.
 */
#include "microstyle/r_text2.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_fancyStyle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr TColor aqua = 16776960;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) { return static_cast<int>(std::nearbyint(v)); }

// The font manager is made on first use, so code here must reach it through fm() and not through
// fontman directly.
TfontMan& fm() {
  if (!fontman) fontman = std::make_unique<TfontMan>();
  return *fontman;
}

// Draws one character with its top at the screen point, centred across, turned by angle
// degrees counterclockwise: the baseline lies one cap height along the character's own
// downward direction, so that the placement holds whatever the turn.
void topCentredChar(TCanvas& canvas, double x, double y, double angle, int h, const std::string& ch) {
  TFont keep = canvas.font;
  // The angle is handed over in tenths of a degree with its sign turned: 30 degrees becomes -300.
  TFont f = fm().anglefont(h, -roundi(angle * 10), (keep.styles & fsBold) != 0, (keep.styles & fsItalic) != 0,
                           keep.name);
  selectFont(canvas.font, f);
  // The cap height is measured after the turned font is selected, since it must belong to the font
  // that writes the character.
  double cap = fm().VisualFontHeight(canvas);
  double a = angle * pi / 180;
  int saved = canvas.textAlign();
  canvas.setTextAlign(TA_CENTER | TA_BASELINE);
  canvas.setBkMode(TRANSPARENT);
  // Screen y grows downwards, so the character's own down direction is (sin a, cos a): at 0
  // degrees the baseline lies cap pixels below the point, at 90 degrees cap pixels to its right.
  canvas.textOut(roundi(x + cap * std::sin(a)), roundi(y + cap * std::cos(a)), ch);
  canvas.setTextAlign(saved);
  canvas.font = keep;
}

}  // namespace

// ============================================================================ TstretchText

TstretchText::TstretchText() = default;
TstretchText::~TstretchText() = default;

// Evaluates the cubic as a polynomial in t, one axis at a time; t = 0 gives p0 and t = 1 gives p3.
// Axis values 0, 1, 2, 3 give c = 3, b = 0, a = 0, so t = 0.5 yields 1.5.
xyrec TstretchText::GetBezier(const xyrec& p0, const xyrec& p1, const xyrec& p2, const xyrec& p3, double t) {
  auto axis = [t](double a0, double a1, double a2, double a3) {
    double c = 3 * (a1 - a0);
    double b = 3 * (a2 - a1) - c;
    double a = a3 - a0 - c - b;
    return ((a * t + b) * t + c) * t + a0;
  };
  return xyrec{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

// Adds up 20 straight chords at equal steps of t. The result is an approximation that does not
// exceed the true length, close enough to share the path out between segments.
double TstretchText::getBezierLength(const xyrec& p0, const xyrec& p1, const xyrec& p2, const xyrec& p3) {
  double len = 0;
  xyrec last = p0;
  for (int i = 1; i <= 20; ++i) {
    xyrec p = GetBezier(p0, p1, p2, p3, i * 0.05);
    len += std::hypot(p.x - last.x, p.y - last.y);
    last = p;
  }
  return len;
}

// Rebuilds everything derived from the points: a smooth chain of cubics through them, the segment
// lengths, the fraction at which each segment starts, and 101 samples. With fewer than two points
// the derived lists stay empty, and getXY then falls back on the points alone.
void TstretchText::setXY(const Txyvalues& pts) {
  points = pts;
  ctrl.clear();
  segLength.clear();
  fractions.clear();
  samples.clear();
  totalLength = 0;
  size_t n = pts.size();
  if (n < 2) return;
  std::vector<double> d(n, 0);
  for (size_t i = 1; i + 1 < n; ++i)
    d[i] = Ttrig::changeOfDirection(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
  // The end points have no turn of their own and borrow their neighbour's, so the curve keeps
  // bending to its ends. With two points all turns are 0 and the path is straight.
  if (n > 2) {
    d[0] = d[1];
    d[n - 1] = d[n - 2];
  }
  // Neighbouring segments share their end point, so n points need 3n - 2 control points: 4 points
  // give 10, and segment j uses entries 3j to 3j + 3.
  ctrl.resize(3 * n - 2);
  for (size_t j = 0; j + 1 < n; ++j) {
    const xyrec& a = pts[j];
    const xyrec& b = pts[j + 1];
    double s = std::hypot(b.x - a.x, b.y - a.y);
    // Angles here are bearings from the y axis, which is why sine goes with x and cosine with y.
    double beta = Ttrig::arcTan(b.x - a.x, b.y - a.y);
    ctrl[3 * j] = a;
    // The handles are 0.35 of the chord long. Each is turned by half the change of direction at
    // its point, so both sides of a point share one tangent: chords bearing 0 and then 90 degrees,
    // with a turn of 90, both pass the point at 45.
    ctrl[3 * j + 1] = xyrec{a.x + 0.35 * s * std::sin(beta - d[j] / 2), a.y + 0.35 * s * std::cos(beta - d[j] / 2)};
    double back = beta + pi + d[j + 1] / 2;
    ctrl[3 * j + 2] = xyrec{b.x + 0.35 * s * std::sin(back), b.y + 0.35 * s * std::cos(back)};
  }
  ctrl[3 * (n - 1)] = pts[n - 1];
  for (size_t j = 0; j + 1 < n; ++j) {
    double len = getBezierLength(ctrl[3 * j], ctrl[3 * j + 1], ctrl[3 * j + 2], ctrl[3 * j + 3]);
    segLength.push_back(len);
    totalLength += len;
  }
  // Each entry is the share of the length that lies before its segment, and a closing 1 gives the
  // last segment an end. Lengths 10 and 30 give 0, 0.25, 1.
  double run = 0;
  for (double len : segLength) {
    fractions.push_back(totalLength > 0 ? run / totalLength : 0);
    run += len;
  }
  fractions.push_back(1);
  // This must come last, because getXY reads ctrl, segLength and fractions.
  for (int i = 0; i <= 100; ++i) samples.push_back(getXY(i * 0.01));
}

// Finds the last segment that starts at or before u and rescales u within it: with fractions 0,
// 0.25, 1 and u = 0.4 that is segment 1 at t = 0.2. Values outside 0 to 1 are clamped. Spacing
// follows length from segment to segment, but inside a segment it follows the cubic's parameter.
// lastSeg and lastT change only when a cubic is evaluated, not when the end point is returned.
xyrec TstretchText::getXY(double u) {
  if (points.empty()) return xyrec{};
  u = std::clamp(u, 0.0, 1.0);
  size_t segs = segLength.size();
  if (u >= 1 || segs == 0) return points.back();
  size_t seg = 0;
  for (size_t j = 0; j < segs; ++j)
    if (fractions[j] <= u) seg = j;
  // A segment of no length, as between two equal points, has a span of 0 and must not be divided
  // by.
  double span = fractions[seg + 1] - fractions[seg];
  double t = span > 0 ? (u - fractions[seg]) / span : 0;
  lastSeg = static_cast<int>(seg);
  lastT = t;
  return GetBezier(ctrl[3 * seg], ctrl[3 * seg + 1], ctrl[3 * seg + 2], ctrl[3 * seg + 3], t);
}

// Takes the chord between two near points as the tangent, counterclockwise from east in radians.
// At the ends getXY clamps one of the two, so the chord there reaches to one side only.
double TstretchText::getDirection(double u) {
  xyrec a = getXY(u - 0.005);
  xyrec b = getXY(u + 0.005);
  return std::atan2(b.y - a.y, b.x - a.x);
}

void TstretchText::Draw(Tview& view, const Txyvalues& ctrlPts, double textHtM, int vjustify,
                        const std::string& textStr) {
  // Cleared before the checks, so that a call that draws nothing does not leave the previous
  // caption's characters in placed.
  placed.clear();
  if (!view.canvas || ctrlPts.size() < 2 || textStr.empty() || view.mp() <= 0 || view.ppmm() <= 0) return;
  TCanvas& canvas = *view.canvas;
  // Metres on the map become millimetres on the screen: 10 m at 0.5 m per pixel and 4 pixels per
  // mm gives 5 mm.
  double mmScreen = textHtM / (view.mp() * view.ppmm());
  // The new height stays on the canvas font, as the widths below and topCentredChar depend on it;
  // a caller that needs its font back must save it, as TsimpleText does.
  canvas.font.height = fm().fontHeight(canvas, canvas.font.name, view.ppmm(), mmScreen);
  int h = std::abs(canvas.font.height);
  if (h == 0) return;
  // Splitting by character and not by byte keeps a multi-byte UTF-8 character whole.
  std::vector<std::string> chars = utf8Characters(textStr);
  std::vector<double> widths;
  double W = 0;
  for (const std::string& c : chars) {
    widths.push_back(canvas.textWidth(c));
    W += widths.back();
  }
  size_t n = chars.size();
  // The characters are placed by their tops, so the top is raised above the path by half the
  // height to centre the text on it, or by the full height to stand it on the path.
  double shift = vjustify == vjCentre ? textHtM / 2 : vjustify == vjBottom ? textHtM : 0;

  // the path: the position and the direction of the character's top at a fraction
  enum class Kind { line, arc, curve } kind = Kind::line;
  xyrec p0 = ctrlPts.front(), p1 = ctrlPts.back();
  xyrec centre;
  double radius = 0, a1 = 0, a3 = 0, L = 0;
  if (ctrlPts.size() == 3) {
    const xyrec &q0 = ctrlPts[0], &q1 = ctrlPts[1], &q2 = ctrlPts[2];
    xyrec m1{(q0.x + q1.x) / 2, (q0.y + q1.y) / 2}, m2{(q1.x + q2.x) / 2, (q1.y + q2.y) / 2};
    // d1 and d2 are at right angles to the two chords; the bisectors through m1 and m2 along them
    // meet at the centre of the circle through the three points.
    xyrec d1{q1.y - q0.y, -(q1.x - q0.x)}, d2{q2.y - q1.y, -(q2.x - q1.x)};
    double cross = d1.x * d2.y - d1.y * d2.x;
    // points on one line up to rounding count as a line: their bisectors would meet in a
    // circle so large that its angles keep no precision for placing the characters
    double scale = std::max(std::hypot(d1.x, d1.y) * std::hypot(d2.x, d2.y), 1e-30);
    if (std::fabs(cross) / scale > 1e-9) {
      double s = ((m2.x - m1.x) * d2.y - (m2.y - m1.y) * d2.x) / cross;
      centre = xyrec{m1.x + s * d1.x, m1.y + s * d1.y};
      radius = std::hypot(q0.x - centre.x, q0.y - centre.y);
      // Both bearings are measured from the centre, and the end is raised by full turns until it
      // is not below the start. Bearings of 350 and 10 degrees become 710 and 370, then 730: a
      // sweep of 20 degrees.
      a1 = Ttrig::in2pi(Ttrig::arcTan(q0.x - centre.x, q0.y - centre.y)) + 2 * pi;
      a3 = Ttrig::in2pi(Ttrig::arcTan(q2.x - centre.x, q2.y - centre.y)) + 2 * pi;
      while (a3 < a1) a3 += 2 * pi;
      kind = Kind::arc;
      // L is in pixels for all three kinds of path, because the character widths it is compared
      // with are pixels.
      L = radius * (a3 - a1) / view.mp();
    }
  } else if (ctrlPts.size() >= 4) {
    // The curve's length is summed from the samples after projection to the screen, and not taken
    // from totalLength, which is in map units.
    setXY(ctrlPts);
    kind = Kind::curve;
    double lx = 0, ly = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      double sx, sy;
      view.screenXYd(samples[i].x, samples[i].y, sx, sy);
      if (i > 0) L += std::hypot(sx - lx, sy - ly);
      lx = sx;
      ly = sy;
    }
  }
  double lineAngle = std::atan2(p1.y - p0.y, p1.x - p0.x);
  if (kind == Kind::line) L = std::hypot(p1.x - p0.x, p1.y - p0.y) / view.mp();
  // a path of no length has no fractions to place the characters at (they would divide by 0)
  if (L <= 0) return;

  // a single character has no gap to share out: it stands at the middle of the path
  double g = n > 1 ? (L - W) / static_cast<double>(n - 1) : 0;
  double v = n > 1 ? widths[0] / 2 : L / 2;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) v += widths[i - 1] / 2 + g + widths[i] / 2;
    double t = v / L;
    xyrec p;
    double angle = 0;   // counterclockwise from east, radians
    double upx = 0, upy = 0;
    switch (kind) {
      case Kind::line:
        p = xyrec{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
        angle = lineAngle;
        upx = -std::sin(angle);
        upy = std::cos(angle);
        break;
      case Kind::arc: {
        double b = a1 + t * (a3 - a1);
        p = xyrec{centre.x + radius * std::sin(b), centre.y + radius * std::cos(b)};
        // At bearing 0, the top of the circle, the character stands upright, and it turns
        // clockwise as the bearing grows; its top points away from the centre.
        angle = -b;
        upx = std::sin(b);
        upy = std::cos(b);
        break;
      }
      case Kind::curve:
        p = getXY(t);
        angle = getDirection(t);
        upx = -std::sin(angle);
        upy = std::cos(angle);
        break;
    }
    double deg = angle * 180 / pi;
    // Records the point on the path itself, before the shift for vertical justification.
    placed.push_back(Tplaced{p.x, p.y, deg, chars[i]});
    double sx, sy;
    view.screenXYd(p.x + shift * upx, p.y + shift * upy, sx, sy);
    topCentredChar(canvas, sx, sy, deg, h, chars[i]);
  }
}

// ============================================================================ TsimpleText

TsimpleText::TsimpleText() { clear(); }
TsimpleText::~TsimpleText() = default;

// Reads the screen's resolution from os, so os must exist before a TsimpleText is constructed.
void TsimpleText::clear() {
  ffontname = "Arial";
  fbold = fitalic = false;
  fheight = 5;
  fmp = 1;
  fppmm = os->getppmm();
  fpixelHeight = 0;
  forientation = 0;
  fcolour = 0;
  fhjustify = 0;
  fvjustify = 8;
  fanchor = 4;
  fontFactor = fm().fontfactor(ffontname);
  changed = true;
}

void TsimpleText::setFontname(const std::string& value) {
  if (value == ffontname) return;
  ffontname = value;
  fontFactor = fm().fontfactor(value);
  changed = true;
}
void TsimpleText::setBold(bool value) { fbold = value; changed = true; }
void TsimpleText::setItalic(bool value) { fitalic = value; changed = true; }
// Metres and pixels exclude each other: setting one height zeroes the other, and prepare takes the
// pixel height whenever it is above 0.
void TsimpleText::setHeight(double metres) { fheight = metres; fpixelHeight = 0; changed = true; }
void TsimpleText::setMp(double value) { fmp = value; changed = true; }
void TsimpleText::setPpmm(double value) { fppmm = value; changed = true; }
void TsimpleText::setPixelHeight(double pixels) { fpixelHeight = pixels; fheight = 0; changed = true; }
void TsimpleText::setOrientation(double degrees) { forientation = degrees; changed = true; }
void TsimpleText::setColour(TColor value) { fcolour = value; changed = true; }
void TsimpleText::setHjustify(int value) { fhjustify = value; changed = true; }
void TsimpleText::setVjustify(int value) { fvjustify = value; changed = true; }

// Positions 0 to 8 form a grid of three columns, counted down each column: value / 3 picks the
// horizontal code and value % 3 the vertical one. Position 5 gives column 1 and row 2, hence codes
// 6 and 0.
void TsimpleText::setAnchorPosition(int value) {
  if (value > 8 || value == fanchor) return;
  fanchor = value;
  static const int h[3] = {0, 6, 2};
  static const int v[3] = {8, 6, 0};
  setHjustify(h[value / 3]);
  setVjustify(v[value % 3]);
}

// Builds the font, sine and cosine only after a setter has marked a change, so repeated captions
// in one style share a font. Returns false when the text is too small to draw, and keeps doing so
// without new work until the next change.
bool TsimpleText::prepare(TCanvas& canvas) {
  if (changed) {
    font.reset();
    // A height of 5 m at 0.5 m per pixel gives 10 pixels.
    fcurrentPx = fpixelHeight > 0 ? fpixelHeight : fheight / fmp;
    if (fcurrentPx >= smallestHeight) {
      double mm = fcurrentPx / fppmm;
      int em = std::abs(fm().fontHeight(canvas, ffontname, fppmm, mm));
      font = std::make_unique<TFont>(fm().anglefont(em, -roundi(forientation * 10), fbold, fitalic, ffontname));
      double a = forientation * pi / 180;
      sina = std::sin(a);
      cosa = std::cos(a);
    }
    changed = false;
  }
  return fcurrentPx >= smallestHeight && font != nullptr;
}

// Moves the anchor to the baseline, where the text is written: a full height down the text's own
// direction for code 0, half for 6, nothing for others. At height 10 and code 0 the shift is (0,
// 10) when level and (10, 0) when turned by 90 degrees.
TPoint TsimpleText::reference(int x, int y) const {
  double f = fvjustify == 0 ? 1.0 : fvjustify == 6 ? 0.5 : 0.0;
  return TPoint{x + roundi(f * fcurrentPx * sina), y + roundi(f * fcurrentPx * cosa)};
}

void TsimpleText::Draw(TCanvas& canvas, int x, int y, const std::string& text) {
  if (!prepare(canvas)) return;
  // the alignment, spacing and background mode stay as set: every text drawer on the map
  // sets its own before it writes; only the font this drawer owns is taken off the canvas
  canvas.setTextAlign(fhjustify | TA_BASELINE);
  fm().fontSpace(canvas, 0);
  canvas.setBkMode(TRANSPARENT);
  // reference needs the height, sine and cosine that prepare has just brought up to date.
  lastReference = reference(x, y);
  TFont keep = canvas.font;
  selectFont(canvas.font, *font);
  canvas.font.color = fcolour;
  canvas.textOut(lastReference.x, lastReference.y, text);
  canvas.font = keep;
}

void TsimpleText::Draw(Tview& view, int x, int y, const std::string& text) {
  // The scale is set only when it differs, as each setter call would throw the kept font away.
  if (view.mp() != fmp) setMp(view.mp());
  if (view.ppmm() != fppmm) setPpmm(view.ppmm());
  Draw(*view.canvas, x, y, text);
}

// Two or more points turn the text to the direction from the first to the second, and that
// orientation stays set for later draws. Stretched text, code 32, is skipped here because
// stretching needs map points.
void TsimpleText::Draw(Tview& view, const Tpoints& screenPoints, const std::string& text) {
  if (screenPoints.empty()) return;
  if (screenPoints.size() >= 2) {
    if (fhjustify == 32) return;
    double dx = screenPoints[1].x - screenPoints[0].x;
    // The y difference is reversed because screen y grows downwards: from (0, 0) to (10, -10) the
    // angle is 45 degrees.
    double dy = screenPoints[0].y - screenPoints[1].y;
    double deg = std::atan2(dy, dx) * 180 / pi;
    if (deg != forientation) setOrientation(deg);
  }
  Draw(view, screenPoints[0].x, screenPoints[0].y, text);
}

void TsimpleText::Draw(Tview& view, const Txyvalues& mapPoints, const std::string& text) {
  if (mapPoints.size() >= 2 && fhjustify == 32) {
    if (!stretch) stretch = std::make_unique<TstretchText>();
    // the stretched characters are written in the canvas's font: it is this text's face,
    // style and colour while they are, not whatever the canvas last held
    TCanvas& c = *view.canvas;
    TFont keep = c.font;
    c.font.name = ffontname;
    c.font.styles = (fbold ? fsBold : 0) | (fitalic ? fsItalic : 0);
    c.font.color = fcolour;
    // The stretched characters are measured level and turned one by one, so the canvas font itself
    // must not be turned.
    c.font.orientation = 0;
    stretch->Draw(view, mapPoints, fheight, fvjustify, text);
    c.font = keep;
    return;
  }
  // Neighbouring points that fall on the same pixel are merged. Two equal points would give a
  // direction of 0 and overwrite the set orientation.
  Tpoints pts;
  for (const xyrec& p : mapPoints) {
    int32_t xi, yi;
    view.screenXY(p.x, p.y, xi, yi);
    if (pts.empty() || pts.back().x != xi || pts.back().y != yi) pts.push_back(TPoint{xi, yi});
  }
  Draw(view, pts, text);
}

// Records the text as a path instead of painting it and takes the box around the points of its
// outlines, so a turned caption is measured as it would lie. It uses the same reference point and
// alignment as Draw, which must stay in step with it, but puts the alignment back.
TRect TsimpleText::Bounds(TCanvas& canvas, int x, int y, const std::string& text) {
  if (!prepare(canvas)) return TRect{};
  TPoint p = reference(x, y);
  TFont keep = canvas.font;
  int savedAlign = canvas.textAlign();
  selectFont(canvas.font, *font);
  canvas.setTextAlign(fhjustify | TA_BASELINE);
  canvas.beginPath();
  canvas.textOut(p.x, p.y, text);
  canvas.endPath();
  TRect box;
  bool first = true;
  for (const auto& poly : canvas.pathPolygons())
    for (const TPoint& q : poly) {
      // The first point replaces the initial box, which would otherwise pull the result towards
      // its own coordinates.
      if (first) box = TRect{q.x, q.y, q.x, q.y};
      box.left = std::min(box.left, q.x);
      box.top = std::min(box.top, q.y);
      box.right = std::max(box.right, q.x);
      box.bottom = std::max(box.bottom, q.y);
      first = false;
    }
  canvas.abortPath();
  canvas.font = keep;
  canvas.setTextAlign(savedAlign);
  return box;
}

// ============================================================================ TsimpleCaption

TsimpleCaption::TsimpleCaption() : lines(std::make_unique<TStringList>()), scratch(std::make_unique<Tbm24>()) {}
TsimpleCaption::~TsimpleCaption() = default;

void TsimpleCaption::clear() {
  fontname = "Arial";
  lines->clear();
  italic = bold = false;
  colour = 0;
  hectares = 0;
  hjustify = hjCentre, vjustify = vjCentre;
  sizePx = 8;
  backType = 0;
  marginPercent = 30;
  backColour = clWhite;
  borderPx = 1;
}

// Opacity works only through this overload, since blending needs the bitmap as target; the canvas
// overloads draw at 100.
void TsimpleCaption::Draw(Tbm24& bm, int x, int y, int opacity) { doDraw(bm.cv(), &bm, x, y, opacity); }

void TsimpleCaption::Draw(TCanvas& canvas, int x, int y) { doDraw(canvas, nullptr, x, y, 100); }

void TsimpleCaption::Draw(TCanvas& canvas, const Tpoints& screenPoints) {
  if (screenPoints.empty() || lines->empty() || sizePx <= 3) return;
  doDraw(canvas, nullptr, screenPoints[0].x, screenPoints[0].y, 100);
}

// Prepares the font and picks the background: 0 is text alone, 4 a panel, 5 a panel with a border,
// 2 a disc and 3 a disc divided by a line. Other values draw nothing, as do an empty caption and a
// size of 3 pixels or less.
void TsimpleCaption::doDraw(TCanvas& canvas, Tbm24* target, int x, int y, int opacity) {
  if (lines->empty() || sizePx <= 3) return;
  // the caption's font and alignment stay on the canvas after it
  canvas.font.name = fontname;
  canvas.font.color = colour;
  canvas.font.styles = 0;
  canvas.font.orientation = 0;
  canvas.font.height = fm().fontHeight(canvas, sizePx);
  // The margin is a percentage of the text size: 8 pixels at 30 percent gives 2.
  int margin = roundi(sizePx * marginPercent / 100.0);
  switch (backType) {
    case 0: drawBlock(canvas, target, x, y, opacity, 0); break;
    case 4:
    case 5: drawBlock(canvas, target, x, y, opacity, margin); break;
    case 2:
    case 3: drawBadge(canvas, target, x, y, opacity); break;
    default: break;
  }
}

// With left, right, top or bottom justification the margin moves the text inwards, so that the
// panel's outer edge, not the text, lies on the anchor.
void TsimpleCaption::drawBlock(TCanvas& canvas, Tbm24* target, int x, int y, int opacity, int margin) {
  canvas.font.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0);
  int n = lines->count();
  // Lines stand 1.3 sizes apart and the last adds only its own size: three lines of 10 pixels take
  // 2 * 13 + 10 = 36.
  int pitch = roundi(sizePx * 1.3);
  int height = pitch * (n - 1) + sizePx;
  // centred text without a panel is placed by the canvas's alignment: no need to measure it
  int width = 0;
  if (hjustify != hjCentre || margin > 0 || backType != 0)
    for (int i = 0; i < n; ++i) width = std::max(width, canvas.textWidth((*lines)[i]));
  int left, right, top;
  switch (hjustify) {
    case hjLeft: left = x + margin; right = x + width + margin; break;
    case hjRight: left = x - width - margin; right = x - margin; break;
    default: left = x - width / 2; right = left + width; break;
  }
  switch (vjustify) {
    case vjTop: top = y + margin; break;
    case vjBottom: top = y - height - margin; break;
    default: top = y - height / 2; break;
  }
  lastTop = top;
  lastHeight = height;
  lastPitch = pitch;
  if (backType == 4 || backType == 5) {
    TRect box{left - margin, top - margin, right + margin, top + height + margin};
    // the panel, and the border of type 5, are one picture: blended into a target bitmap at
    // the caption's opacity, else put on the canvas as they are
    auto paintPanel = [&](TCanvas& on, const TRect& r) {
      TBrush keepBrush = on.brush;
      TPen keepPen = on.pen;
      on.brush.color = backColour;
      on.brush.style = TBrushStyle::bsSolid;
      on.fillRect(r);
      if (backType == 5) {
        on.brush.style = TBrushStyle::bsClear;
        on.pen.color = colour;
        on.pen.width = borderPx;
        on.pen.style = TPenStyle::psSolid;
        on.rectangle(r);
      }
      on.brush = keepBrush;
      on.pen = keepPen;
    };
    if (target && opacity < 100) {
      // Painting the panel on the scratch bitmap first lets fill and border blend in one step, so
      // the border does not mix with the fill beneath it.
      scratch->setsize(box.width(), box.height());
      paintPanel(scratch->cv(), TRect{0, 0, box.width(), box.height()});
      scratch->Draw(*target, box.left, box.top, opacity);
    } else {
      paintPanel(canvas, box);
    }
  }
  // The text is written after the panel and straight to the canvas, so it stays fully opaque
  // whatever the panel's opacity.
  canvas.setTextAlign(hjustify);
  int tx = hjustify == hjLeft ? left : hjustify == hjRight ? right : x;
  for (int i = 0; i < n; ++i) fm().TopTextOut(canvas, tx, top + i * pitch, (*lines)[i]);
}

// Paints the badge on a square scratch bitmap whose aqua background counts as transparent, so a
// caption or background colour of exactly aqua would drop out of the picture. Only the first line
// is shown. At size 10 the square is 52 wide, the centre is at 26 and the disc spans 6 to 46, with
// 6 pixels around it for the pen.
void TsimpleCaption::drawBadge(TCanvas& canvas, Tbm24* target, int x, int y, int opacity) {
  int r = 2 * sizePx;
  int S = 4 * sizePx + 12;
  int c = r + 6;
  scratch->setsize(S, S);
  scratch->fillAll(bgr(aqua));
  TCanvas& sc = scratch->cv();
  sc.font = canvas.font;
  sc.setBkMode(TRANSPARENT);
  sc.pen.color = colour;
  sc.pen.width = std::max(1, sizePx / 6);
  sc.pen.style = TPenStyle::psSolid;
  sc.brush.color = backColour;
  sc.brush.style = TBrushStyle::bsSolid;
  int x0 = x - S / 2, y0 = y - S / 2;
  // A see-through badge takes two passes: the disc without its outline is blended into the target,
  // then the scratch is emptied and the outline drawn alone, to be laid on with the text at full
  // strength.
  if (opacity < 100 && target) {
    sc.pen.style = TPenStyle::psClear;
    sc.ellipse(6, 6, 4 * sizePx + 6, 4 * sizePx + 6);
    scratch->Draw(*target, x0, y0, opacity, aqua);
    scratch->fillAll(bgr(aqua));
    sc.pen.style = TPenStyle::psSolid;
    sc.brush.style = TBrushStyle::bsClear;
    sc.ellipse(6, 6, 4 * sizePx + 6, 4 * sizePx + 6);
  } else {
    sc.ellipse(6, 6, 4 * sizePx + 6, 4 * sizePx + 6);
  }
  std::string first = (*lines)[0];
  if (backType == 3) {
    sc.moveTo(6, c);
    sc.lineTo(4 * sizePx + 6, c);
    int u = sizePx / 3;
    sc.font.styles = fsBold;
    sc.setTextAlign(TA_CENTER | TA_BASELINE);
    // the line stands centred on its baseline u above the centre: its box's top-left corner
    // lies half its width left of the centre and u plus its height above it
    TSize ext = sc.textExtent(first);
    double dx = ext.cx / 2.0, dy = c - (c - u - ext.cy);
    double dist = std::hypot(dx, dy);
    // If the corner of the text box reaches the circle, the font shrinks in proportion and by one
    // more: height 12 with r = 20 and dist = 24 becomes 9.
    if (dist >= r) sc.font.height = static_cast<int>(std::trunc(r * sc.font.height / dist - 1));
    lastFirstHeight = sc.font.height;
    sc.textOut(c, c - u, first);
    int fontH = sc.font.height;
    double whole = std::trunc(hectares);
    // a small allowance keeps 7.05 from reading as 7.04 through the binary fraction
    int frac = static_cast<int>(std::trunc((hectares - whole) * 100 + 1e-7));
    lastWhole = std::to_string(static_cast<long long>(whole));
    lastFraction = "." + std::string(frac < 10 ? "0" : "") + std::to_string(frac);
    sc.font.styles = 0;
    // The whole part is set at 0.8 and the decimals at 0.6 of the first line's height, so each
    // width must be measured in its own font before the pair can be centred.
    sc.font.height = roundi(fontH * 0.8);
    lastWholeHeight = sc.font.height;
    int w1 = sc.textWidth(lastWhole);
    TFont big = sc.font;
    sc.font.height = roundi(fontH * 0.6);
    lastFractionHeight = sc.font.height;
    int w2 = sc.textWidth(lastFraction);
    int startX = sizePx / 5 + c - (w1 + w2) / 2;
    sc.setTextAlign(TA_LEFT);
    sc.font = big;
    fm().TopTextOut(sc, startX, c + u, lastWhole);
    sc.font.height = lastFractionHeight;
    fm().TopTextOut(sc, startX + w1, c + u, lastFraction);
  } else {
    sc.font.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0);
    sc.setTextAlign(TA_CENTER);
    fm().VCentredText(sc, c, c, first);
  }
  if (target) {
    scratch->Draw(*target, x0, y0, 100, aqua);
  } else {
    // Without a target bitmap the badge is copied pixel by pixel, leaving out the aqua ones so
    // that the canvas shows around the disc.
    Tbgr key = bgr(aqua);
    for (int row = 0; row < S; ++row)
      for (int col = 0; col < S; ++col) {
        Tbgr p;
        scratch->getPixel(col, row, p);
        if (p.blue == key.blue && p.green == key.green && p.red == key.red) continue;
        canvas.setPixel(x0 + col, y0 + row, RGB(p.red, p.green, p.blue));
      }
  }
}
